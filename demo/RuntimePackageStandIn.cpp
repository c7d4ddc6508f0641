#include <windows.h>

// Stands in for the C runtime redistributable in the demo and the tests (the real package is the
// product owner's to ship): it only records each run, as the local time "hh:mm:ss:mmm" and its
// arguments, in "<its own path>.log".
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
    wchar_t log[MAX_PATH + 8];
    DWORD length = GetModuleFileNameW(nullptr, log, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    lstrcatW(log, L".log");
    HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char line[1024];
    int stamp = wsprintfA(line, "%02u:%02u:%02u:%03u ", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, arguments, -1, line + stamp, sizeof line - stamp - 3, nullptr, nullptr);
    if (bytes > 0) {
        lstrcpyA(line + stamp + bytes - 1, "\r\n");
        DWORD written = 0;
        WriteFile(file, line, static_cast<DWORD>(stamp + bytes + 1), &written, nullptr);
    }
    CloseHandle(file);
    return 0;
}
