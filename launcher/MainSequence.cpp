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
    GetLauncherDirectory(directory);

    int switches = BuildInstallerCommand(commandLine, command, kPackageFileName);
    OutputDebugStringW(command.Text());

    if (switches & kSwitchHelp)
        ShowHelpBox(nullptr, helpText.Text(), kProductTitle, 0, kLauncherIcon);

    if ((switches & kSwitchFW) && !(switches & kSwitchAPP)) {
        if (switches & kSwitchX)
            RemoveAgentFiles();
        else
            UpdateAgentFiles(directory);
    }

    int code = 0;
    if (switches & kSwitchAPP) {
        RunCleanupTool(directory, (switches & kSwitchS) != 0);
        InstallRuntimePrerequisite(directory);
        code = RunDetachedAndWait(command.Text());
    }
    exitCode = code;
}
