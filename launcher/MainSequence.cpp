#include "MainSequence.h"

#include <windows.h>

#include "AgentFiles.h"
#include "ChildProcesses.h"
#include "HelpBox.h"
#include "InstallerCommand.h"
#include "LauncherDirectory.h"
#include "Prerequisites.h"

namespace {

const wchar_t kPackageFileName[] = L"Orvane(R) Tavi.msi";
const wchar_t kProductTitle[] = L"Orvane(R) Tavi";
const WORD kLauncherIcon = 107;

} // namespace

void RunSetup(const wchar_t* commandLine, int& exitCode) {
    qor::String command(commandLine);
    qor::String directory;
    qor::String helpText(kHelpText);
    // Without its own folder (its path could not be read whole) the launcher would look for the
    // kit's programs and files at the root of the drive, where others may have put some: the steps
    // that take them from the folder are left out.
    bool folderKnown = GetLauncherDirectory(directory);

    int switches = BuildInstallerCommand(commandLine, command, kPackageFileName);
    OutputDebugStringW(command.Text());

    if (switches & kSwitchHelp)
        ShowHelpBox(nullptr, helpText.Text(), kProductTitle, 0, kLauncherIcon);

    if ((switches & kSwitchFW) && !(switches & kSwitchAPP)) {
        if (switches & kSwitchX)
            RemoveAgentFiles();
        else if (folderKnown)
            UpdateAgentFiles(directory);
    }

    int code = 0;
    if (switches & kSwitchAPP) {
        if (folderKnown) {
            RunCleanupTool(directory, (switches & kSwitchS) != 0);
            InstallRuntimePrerequisite(directory);
        }
        code = RunDetachedAndWait(command.Text());
    }
    exitCode = code;
}
