#include <windows.h>

#include <cstdlib>

#include "MainSequence.h"
#include "Quillmark.h"
#include "String.h"
#include "SystemChecks.h"

namespace {

const int kPathLength = 260;
const int kExitBeforeResult = -1;
const wchar_t kLogName[] = L"TaviSetupLog";

// Children and the relative package path are resolved against the launcher's own folder.
void EnterLauncherFolder() {
    wchar_t path[kPathLength] = {};
    wchar_t drive[kPathLength] = {};
    wchar_t folder[kPathLength] = {};
    GetModuleFileNameW(nullptr, path, kPathLength);
    _wsplitpath_s(path, drive, kPathLength, folder, kPathLength, nullptr, 0, nullptr, 0);
    _wmakepath_s(path, kPathLength, drive, folder, nullptr, nullptr);
    SetCurrentDirectoryW(path);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLineText, int) {
    EnterLauncherFolder();
    qor::String commandLine(commandLineText ? commandLineText : "");
    qor::String logName(kLogName);
    int exitCode = kExitBeforeResult;
    try {
        // First, so that the launcher's own lines and those of every child reach one log.
        StartLogger(logName.Text(), 1);
        EnterTerminalInstallMode();
        RunSetup(commandLine.Text(), exitCode);
    } catch (...) {
        // The exit code stays as it was; the log server is stopped like in any other run.
    }
    StopLogger();
    return exitCode;
}
