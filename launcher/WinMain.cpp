#include <windows.h>

#include <cstdlib>

#include "DllSearch.h"
#include "InstallerCommand.h"
#include "LauncherDirectory.h"
#include "LogFile.h"
#include "MainSequence.h"
#include "PreviewLines.h"
#include "ProgramName.h"
#include "Quillmark.h"
#include "String.h"
#include "SystemChecks.h"

namespace {

const int kPathLength = 260;
const int kExitBeforeResult = -1;
const wchar_t kLogName[] = L"TaviSetupLog";
const wchar_t kLoggerName[] = L"TaviLog";

// Children and the relative package path are resolved against the launcher's own folder. A
// path that cannot be read whole leaves the current folder as it is: a cut one names a parent
// folder or none at all. The run logs it once its log server listens (GetLauncherDirectory).
void EnterLauncherFolder() {
    wchar_t path[kPathLength] = {};
    wchar_t drive[kPathLength] = {};
    wchar_t folder[kPathLength] = {};
    if (!ReadModulePath(nullptr, path, kPathLength))
        return;
    _wsplitpath_s(path, drive, kPathLength, folder, kPathLength, nullptr, 0, nullptr, 0);
    _wmakepath_s(path, kPathLength, drive, folder, nullptr, nullptr);
    SetCurrentDirectoryW(path);
}

// The process's own wide command line less the program name. The narrow one WinMain is given has
// been through the ANSI code page, which turns the letters of an installer parameter that the
// code page lacks into question marks or other letters.
qor::String LauncherArguments() {
    qor::String arguments;
    const wchar_t* rest = SkipProgramName(GetCommandLineW());
    if (*rest != L'\0')
        arguments = rest;
    return arguments;
}

// The path of the file the log server of this process writes; empty when it writes none.
qor::String UnifiedLogPath() {
    qor::String path;
    wchar_t* buffer = path.GetBuffer(kPathLength);
    if (GetLoggerFile(buffer, kPathLength) <= 0)
        return qor::String(L"");
    return path;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Before anything can make a system DLL load a library by name.
    qor::RestrictDllSearchToSystemFolder();
    EnterLauncherFolder();
    qor::String commandLine = LauncherArguments();
    qor::String logName(kLogName);
    int exitCode = kExitBeforeResult;
    try {
        // First, so that the launcher's own lines and those of every child reach one log.
        StartLogger(logName.Text(), 1);
        // A preview changes nothing on the machine from its first step on: the terminal server's
        // install mode outlives the run.
        if (LauncherSwitches(commandLine.Text()) & kSwitchPreview) {
            CLOGFile::Get(kLoggerName)->LogW(kPreviewOpeningLine);
            PreviewTerminalInstallMode();
        } else {
            EnterTerminalInstallMode();
        }
        RunSetup(commandLine.Text(), UnifiedLogPath().Text(), exitCode);
    } catch (...) {
        // The exit code stays as it was; the log server is stopped like in any other run.
    }
    StopLogger();
    return exitCode;
}
