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

bool ReadModulePath(HMODULE module, wchar_t* path, DWORD capacity) {
    DWORD length = GetModuleFileNameW(module, path, capacity);
    if (length == 0)
        return false;
    // A path that does not fit comes back cut to the buffer's size, and not always terminated
    // (Windows XP and Wine leave it open): its folder would be a parent folder, or garbage.
    if (length >= capacity) {
        path[capacity - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    return true;
}

bool GetLauncherDirectory(qor::String& directory) {
    HMODULE module = LauncherModule();
    qor::String path;
    wchar_t* buffer = path.GetBuffer(kPathLength);
    if (!ReadModulePath(module, buffer, kPathLength)) {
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
