#include "Prerequisites.h"

#include <windows.h>

#include <cstdio>

#include "FileHelpers.h"
#include "ProcessHandles.h"
#include "Wmi.h"

namespace {

const int kCannotStart = 2;

const wchar_t kCleanupTool64[] = L"Sweeper64.exe";
const wchar_t kCleanupTool32[] = L"Sweeper32.exe";
const wchar_t kRuntimePackage64[] = L"vcredist_x64.exe";
const wchar_t kRuntimePackage32[] = L"vcredist_x86.exe";
const wchar_t kQuotedProgramFormat[] = L"\"%s\\%s\"";
const wchar_t kQuotedProgramQuietFormat[] = L"\"%s\\%s\" /q";

const wchar_t kAgentSourceFormat[] = L"%s\\fwv00*";
const wchar_t kAgentFilesFormat[] = L"C:\\Program Files%sCommon Files\\Orvane Corporation\\TaviAgent\\fwv00*";
const wchar_t kAgentFolderFormat[] = L"C:\\Program Files%sCommon Files\\Orvane Corporation\\TaviAgent";
const wchar_t kMiddle32[] = L" (x86)\\";
const wchar_t kMiddle64[] = L"\\";
const wchar_t kUpdateInfoSourceFormat[] = L"%s\\7c2e9f41-58d3-4b0a-9e6c-31fa5d82b097.xml";
const wchar_t kUpdateInfoFile[] =
    L"C:\\ProgramData\\Orvane\\OrvaneServicesManagerKPZ\\updateinfo\\7c2e9f41-58d3-4b0a-9e6c-31fa5d82b097.xml";
const wchar_t kUpdateInfoFolder[] = L"C:\\ProgramData\\Orvane\\OrvaneServicesManagerKPZ\\updateinfo";
const wchar_t* const kAgentFilesToRemove[] = {
    L"C:\\Program Files\\Common Files\\Orvane Corporation\\TaviAgent\\fwv00*",
    L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation\\TaviAgent\\fwv00*",
};

// An unknown launcher folder counts as the empty text: the paths then start at the drive's root.
const wchar_t* FolderText(const qor::String& directory) { return directory.Text() ? directory.Text() : L""; }

void RunQuietly(const qor::String& commandLine) {
    int ignored = 0;
    RunAndWait(commandLine, ignored);
}

} // namespace

int RunAndWait(qor::String commandLine, int& exitCode) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ProcessHandles child;
    wchar_t* writable = commandLine.GetBuffer(commandLine.Length() + 1);
    if (!CreateProcessW(nullptr, writable, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, child.Get())) {
        std::printf("CreateProcess failed (%d)\n", static_cast<int>(GetLastError()));
        std::fflush(stdout);
        return kCannotStart;
    }
    WaitForSingleObject(child.Process(), INFINITE);
    DWORD code = 0;
    BOOL gotCode = GetExitCodeProcess(child.Process(), &code);
    exitCode = static_cast<int>(code);
    return gotCode;
}

void RunCleanupTool(const qor::String& directory) {
    qor::String command;
    command.Format(kQuotedProgramFormat, FolderText(directory), qor::IsOs64Bit() ? kCleanupTool64 : kCleanupTool32);
    RunQuietly(command);
}

void InstallRuntimePrerequisite(const qor::String& directory) {
    qor::String installed;
    if (qor::FindAppExe(installed))
        return;
    qor::String command;
    command.Format(kQuotedProgramQuietFormat, FolderText(directory),
                   qor::IsOs64Bit() ? kRuntimePackage64 : kRuntimePackage32);
    RunQuietly(command);
}

void UpdateAgentFiles(const qor::String& directory) {
    qor::String application;
    if (!qor::FindAppExe(application))
        return;
    const wchar_t* middle = application.Find(L"x86", 0) >= 0 ? kMiddle32 : kMiddle64;
    qor::String source, machineFiles, machineFolder;
    source.Format(kAgentSourceFormat, FolderText(directory));
    machineFiles.Format(kAgentFilesFormat, middle);
    machineFolder.Format(kAgentFolderFormat, middle);
    qor::DeletePath(machineFiles.Text());
    qor::CopyFolder(source.Text(), machineFolder.Text());

    qor::String updateInfo;
    updateInfo.Format(kUpdateInfoSourceFormat, FolderText(directory));
    if (qor::FileExists(updateInfo.Text())) {
        qor::DeletePath(kUpdateInfoFile);
        qor::CopyFolder(updateInfo.Text(), kUpdateInfoFolder);
    }
}

void RemoveAgentFiles() {
    for (const wchar_t* pattern : kAgentFilesToRemove)
        qor::DeletePath(pattern);
}
