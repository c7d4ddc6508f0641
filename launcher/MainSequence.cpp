#include "MainSequence.h"

#include <windows.h>

#include "AgentFiles.h"
#include "ChildProcesses.h"
#include "FileChanges.h"
#include "HelpBox.h"
#include "InstallerCommand.h"
#include "InstallerTurn.h"
#include "InstallerLogExcerpt.h"
#include "LauncherDirectory.h"
#include "LogFile.h"
#include "Prerequisites.h"
#include "PreviewLines.h"

namespace {

const wchar_t kPackageFileName[] = L"Orvane(R) Tavi.msi";
const wchar_t kProductTitle[] = L"Orvane(R) Tavi";
const WORD kLauncherIcon = 107;
const wchar_t kLoggerName[] = L"TaviLog";
const int kInstallerNotStarted = 1603;
const wchar_t kFolderUnknownLine[] = L"ERROR: the launcher's folder is unknown - the installer is not started";

void LogLine(const wchar_t* line, const qor::String& text) { CLOGFile::Get(kLoggerName)->LogW(line, text.Text()); }

// "/FW": refreshes or removes the agent files, or previews that.
void RunAgentFilesStep(int switches, bool folderKnown, const qor::String& directory, FileChanges& changes) {
    if (switches & kSwitchX)
        RemoveAgentFiles(changes);
    else if (folderKnown)
        UpdateAgentFiles(directory, changes);
}

bool InstallerSucceeded(int code) {
    return code == ERROR_SUCCESS || code == ERROR_SUCCESS_REBOOT_INITIATED || code == ERROR_SUCCESS_REBOOT_REQUIRED;
}

// The installer's own log of the run: its path (empty: none), and whether the installer adds to
// what the file already holds.
struct InstallerLog {
    qor::String path;
    bool appended;
};

// Runs the installer. When it fails, the lines of its own log that say why join the unified log:
// a failure that came from the machine's state often does not come back on a second run.
int RunInstaller(const qor::String& command, const InstallerLog& installerLog) {
    if (installerLog.path.IsEmpty())
        return RunDetachedAndWait(command.Text());
    LogLine(kInstallerLogLine, installerLog.path);
    ULONGLONG olderPart = installerLog.appended ? InstallerLogSize(installerLog.path.Text()) : 0;
    FILETIME started;
    GetSystemTimeAsFileTime(&started);
    int code = RunDetachedAndWait(command.Text());
    if (!InstallerSucceeded(code))
        CopyInstallerLogExcerpt(installerLog.path.Text(), started, olderPart);
    return code;
}

// "/APP": the cleanup tool, the runtime package and the installer. A preview starts the cleanup
// tool's own preview, names the rest, and ends with 0 as runs without an installer do. Without
// its folder the launcher starts nothing: the installer would be given a package path relative
// to the caller's current folder, where anybody may have put a package.
int RunInstallationSteps(bool folderKnown, const qor::String& directory, const qor::String& command,
                         const InstallerLog& installerLog, bool silent, bool preview) {
    if (!folderKnown) {
        CLOGFile::Get(kLoggerName)->LogW(kFolderUnknownLine);
        return preview ? 0 : kInstallerNotStarted;
    }
    RunCleanupTool(directory, silent, preview);
    InstallRuntimePrerequisite(directory, preview);
    AwaitInstallerTurn(preview);
    if (preview) {
        LogLine(kPreviewInstallerLine, command);
        return 0;
    }
    return RunInstaller(command, installerLog);
}

} // namespace

void RunSetup(const wchar_t* commandLine, const wchar_t* unifiedLog, int& exitCode) {
    qor::String command(commandLine);
    qor::String directory;
    qor::String helpText(kHelpText);
    // Without its own folder (its path could not be read whole) the launcher would look for the
    // kit's programs and files at the root of the drive, where others may have put some: the steps
    // that take them from the folder are left out.
    bool folderKnown = GetLauncherDirectory(directory);

    int switches = BuildInstallerCommand(commandLine, command, kPackageFileName);
    InstallerLog installerLog = {AddInstallerLogOption(commandLine, unifiedLog, command),
                                 InstallerLogIsAppended(commandLine)};
    bool preview = (switches & kSwitchPreview) != 0;
    // The debugger output carries the command of real runs only: a deployment tool that reads
    // it must not take a preview for an installation.
    if (!preview)
        OutputDebugStringW(command.Text());

    if (switches & kSwitchHelp)
        ShowHelpBox(nullptr, helpText.Text(), kProductTitle, 0, kLauncherIcon);

    if ((switches & kSwitchFW) && !(switches & kSwitchAPP)) {
        if (preview) {
            PreviewedFileChanges previewed;
            RunAgentFilesStep(switches, folderKnown, directory, previewed);
        } else {
            AppliedFileChanges applied;
            RunAgentFilesStep(switches, folderKnown, directory, applied);
        }
    }

    int code = 0;
    if (switches & kSwitchAPP)
        code = RunInstallationSteps(folderKnown, directory, command, installerLog, (switches & kSwitchS) != 0,
                                    preview);
    exitCode = code;
}
