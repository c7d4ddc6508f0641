#include "AgentFiles.h"

#include "CheckedDestination.h"
#include "FileHelpers.h"
#include "LauncherDirectory.h"

namespace {

const wchar_t kChildFormat[] = L"%s\\%s";
const wchar_t kAgentFilesFormat[] = L"%s\\fwv00*";
const wchar_t kAgentFolderFormat[] = L"C:\\Program Files%sCommon Files\\Orvane Corporation\\TaviAgent";
// What stands between "Program Files" and "Common Files" in each tree.
const wchar_t kMiddle32[] = L" (x86)\\";
const wchar_t kMiddle64[] = L"\\";
// RemoveAgentFiles clears both trees, the 64-bit one first, whichever installation there is.
const wchar_t* const kMiddlesToClear[] = {kMiddle64, kMiddle32};
const wchar_t kUpdateInfoName[] = L"7c2e9f41-58d3-4b0a-9e6c-31fa5d82b097.xml";
const wchar_t kUpdateInfoFolder[] = L"C:\\ProgramData\\Orvane\\OrvaneServicesManagerKPZ\\updateinfo";

qor::String AgentFolder(const wchar_t* middle) {
    qor::String folder;
    folder.Format(kAgentFolderFormat, middle);
    return folder;
}

qor::String AgentFilesOf(const wchar_t* folder) {
    qor::String files;
    files.Format(kAgentFilesFormat, folder);
    return files;
}

qor::String ChildOf(const wchar_t* folder, const wchar_t* name) {
    qor::String child;
    child.Format(kChildFormat, folder, name);
    return child;
}

} // namespace

void UpdateAgentFiles(const qor::String& directory, FileChanges& changes) {
    qor::String application;
    if (!qor::FindAppExe(application))
        return;
    qor::String machineFolder = AgentFolder(application.Find(L"x86", 0) >= 0 ? kMiddle32 : kMiddle64);
    if (IsUsableDestination(machineFolder.Text())) {
        changes.Delete(AgentFilesOf(machineFolder.Text()).Text());
        changes.Copy(AgentFilesOf(LauncherFolderText(directory)).Text(), machineFolder.Text());
    }

    qor::String updateInfo = ChildOf(LauncherFolderText(directory), kUpdateInfoName);
    if (qor::FileExists(updateInfo.Text()) && IsUsableDestination(kUpdateInfoFolder)) {
        changes.Delete(ChildOf(kUpdateInfoFolder, kUpdateInfoName).Text());
        changes.Copy(updateInfo.Text(), kUpdateInfoFolder);
    }
}

void RemoveAgentFiles(FileChanges& changes) {
    for (const wchar_t* middle : kMiddlesToClear) {
        qor::String machineFolder = AgentFolder(middle);
        if (IsUsableDestination(machineFolder.Text()))
            changes.Delete(AgentFilesOf(machineFolder.Text()).Text());
    }
}
