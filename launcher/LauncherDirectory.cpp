#include "LauncherDirectory.h"

#include <windows.h>

#include "LogFile.h"

namespace {

const wchar_t kLauncherFileName[] = L"Stagehand.exe";
const wchar_t kModuleHandleFailed[] = L"ERROR: GetModuleHandle failed!  Error = %d ";
const wchar_t kModuleFileNameFailed[] = L"ERROR: GetModuleFileName failed!  Error = %d ";
const int kPathLength = 260;

void LogFailure(const wchar_t* format) {
    DWORD error = GetLastError();
    CLOGFile::Get(L"TaviLog")->LogW(format, static_cast<int>(error));
}

// The launcher's own module. A launcher saved under another name ("Stagehand (1).exe", "setup.exe")
// is not found by its shipped name; it is still the process's program file, and its folder is
// the kit's: without it the kit's programs would be looked for at the root of the drive.
HMODULE LauncherModule() {
    HMODULE module = GetModuleHandleW(kLauncherFileName);
    if (module)
        return module;
    LogFailure(kModuleHandleFailed);
    return GetModuleHandleW(nullptr);
}

} // namespace

bool GetLauncherDirectory(qor::String& directory) {
    HMODULE module = LauncherModule();
    qor::String path;
    wchar_t* buffer = path.GetBuffer(kPathLength);
    if (GetModuleFileNameW(module, buffer, kPathLength) == 0) {
        LogFailure(kModuleFileNameFailed);
        return false;
    }
    int lastBackslash = path.FindLast(L"\\");
    if (lastBackslash >= 0)
        path.Truncate(lastBackslash);
    directory = path;
    return true;
}

const wchar_t* LauncherFolderText(const qor::String& directory) { return directory.Text() ? directory.Text() : L""; }
