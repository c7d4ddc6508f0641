#include "LauncherDirectory.h"

#include <windows.h>

#include "LogFile.h"

namespace {

const wchar_t kLauncherFileName[] = L"Stagehand.exe";
const wchar_t kModuleHandleFailed[] = L"ERROR: GetModuleHandle failed!  Error = %d ";
const wchar_t kModuleFileNameFailed[] = L"ERROR: GetModuleFileName failed!  Error = %d ";
const int kPathLength = 260;

bool LogFailure(const wchar_t* format) {
    DWORD error = GetLastError();
    CLOGFile::Get(L"TaviLog")->LogW(format, static_cast<int>(error));
    return false;
}

} // namespace

bool GetLauncherDirectory(qor::String& directory) {
    HMODULE module = GetModuleHandleW(kLauncherFileName);
    if (!module)
        return LogFailure(kModuleHandleFailed);
    qor::String path;
    wchar_t* buffer = path.GetBuffer(kPathLength);
    if (GetModuleFileNameW(module, buffer, kPathLength) == 0)
        return LogFailure(kModuleFileNameFailed);
    int lastBackslash = path.FindLast(L"\\");
    if (lastBackslash >= 0)
        path.Truncate(lastBackslash);
    directory = path;
    return true;
}
