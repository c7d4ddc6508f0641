#include <windows.h>

// Planted beside a program of the kit under the name version.dll, as somebody who can write to a
// downloads folder or a share would. It passes the version functions on to the system's own
// library, so the program works as usual, and records every program that calls them through it
// in "<its folder>\planted-version-used.txt".
//
// The record is of calls, not of loading: under Wine the system's own user32.dll imports
// version.dll, so once the search begins beside the program this library is loaded into every
// program that uses user32, whatever the program itself imports. On Windows user32.dll imports
// only known DLLs, and a program that does not import version.dll at load time never loads a
// planted one; under Wine what shows whether a program's own calls reach it is this record.

namespace {

HMODULE g_self = nullptr;
HMODULE g_system = nullptr;
bool g_recorded = false;

void RecordUse() {
    if (g_recorded)
        return;
    g_recorded = true;
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_self, path, MAX_PATH);
    while (length > 0 && path[length - 1] != L'\\')
        --length;
    lstrcpyW(path + length, L"planted-version-used.txt");
    HANDLE record = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                                nullptr);
    if (record == INVALID_HANDLE_VALUE)
        return;
    char program[MAX_PATH];
    DWORD programLength = GetModuleFileNameA(nullptr, program, MAX_PATH);
    DWORD written = 0;
    WriteFile(record, program, programLength, &written, nullptr);
    WriteFile(record, "\r\n", 2, &written, nullptr);
    CloseHandle(record);
}

template <typename Function>
Function System(const char* name) {
    RecordUse();
    if (!g_system) {
        wchar_t path[MAX_PATH];
        GetSystemDirectoryW(path, MAX_PATH);
        lstrcatW(path, L"\\version.dll");
        g_system = LoadLibraryW(path);
    }
    FARPROC function = g_system ? GetProcAddress(g_system, name) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(function));
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH)
        g_self = self;
    return TRUE;
}

DWORD WINAPI PlantedSize(LPCWSTR file, LPDWORD handle) {
    typedef DWORD(WINAPI * Size)(LPCWSTR, LPDWORD);
    Size size = System<Size>("GetFileVersionInfoSizeW");
    return size ? size(file, handle) : 0;
}

BOOL WINAPI PlantedRead(LPCWSTR file, DWORD handle, DWORD length, LPVOID data) {
    typedef BOOL(WINAPI * Read)(LPCWSTR, DWORD, DWORD, LPVOID);
    Read read = System<Read>("GetFileVersionInfoW");
    return read ? read(file, handle, length, data) : FALSE;
}

BOOL WINAPI PlantedQuery(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length) {
    typedef BOOL(WINAPI * Query)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    Query query = System<Query>("VerQueryValueW");
    return query ? query(block, subBlock, buffer, length) : FALSE;
}

} // extern "C"
