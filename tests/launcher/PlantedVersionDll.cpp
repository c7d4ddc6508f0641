#include <windows.h>

// Planted beside a program of the kit under the name version.dll, as somebody who can write to a
// downloads folder or a share would. It passes the version functions on to the system's own
// library, so the program works as usual, and records each module whose calls reach it in
// "<its folder>\planted-version-used.txt", one line "<program>\t<calling module>" per module.
//
// The record names the module that made the call, not only the program: under Wine the system's
// own user32.dll imports version.dll and calls it while a program starts, so once the search
// begins beside the program this library is loaded into, and called by, every program that uses
// user32, whatever the program itself does. On Windows user32.dll imports only known DLLs. What
// shows whether a program's own calls reach the plant is a line whose calling module is the
// program (or another module of its folder).

namespace {

const int kMaxCallers = 16;

HMODULE g_self = nullptr;
HMODULE g_system = nullptr;
HMODULE g_recorded[kMaxCallers];
int g_recordedCount = 0;

bool AlreadyRecorded(HMODULE caller) {
    for (int i = 0; i < g_recordedCount; ++i)
        if (g_recorded[i] == caller)
            return true;
    return false;
}

void Append(HANDLE record, const char* text, DWORD length) {
    DWORD written = 0;
    WriteFile(record, text, length, &written, nullptr);
}

void RecordCaller(void* returnAddress) {
    HMODULE caller = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(returnAddress), &caller))
        caller = nullptr;
    if (AlreadyRecorded(caller) || g_recordedCount == kMaxCallers)
        return;
    g_recorded[g_recordedCount++] = caller;
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_self, path, MAX_PATH);
    while (length > 0 && path[length - 1] != L'\\')
        --length;
    lstrcpyW(path + length, L"planted-version-used.txt");
    HANDLE record = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                                nullptr);
    if (record == INVALID_HANDLE_VALUE)
        return;
    char name[MAX_PATH];
    Append(record, name, GetModuleFileNameA(nullptr, name, MAX_PATH));
    Append(record, "\t", 1);
    DWORD nameLength = caller ? GetModuleFileNameA(caller, name, MAX_PATH) : 0;
    if (nameLength == 0)
        Append(record, "<unknown>", 9);
    else
        Append(record, name, nameLength);
    Append(record, "\r\n", 2);
    CloseHandle(record);
}

template <typename Function>
Function System(const char* name) {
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

// Each export notes its caller first: the return address is in the module that made the call.
DWORD WINAPI PlantedSize(LPCWSTR file, LPDWORD handle) {
    RecordCaller(__builtin_return_address(0));
    typedef DWORD(WINAPI * Size)(LPCWSTR, LPDWORD);
    Size size = System<Size>("GetFileVersionInfoSizeW");
    return size ? size(file, handle) : 0;
}

BOOL WINAPI PlantedRead(LPCWSTR file, DWORD handle, DWORD length, LPVOID data) {
    RecordCaller(__builtin_return_address(0));
    typedef BOOL(WINAPI * Read)(LPCWSTR, DWORD, DWORD, LPVOID);
    Read read = System<Read>("GetFileVersionInfoW");
    return read ? read(file, handle, length, data) : FALSE;
}

BOOL WINAPI PlantedQuery(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length) {
    RecordCaller(__builtin_return_address(0));
    typedef BOOL(WINAPI * Query)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    Query query = System<Query>("VerQueryValueW");
    return query ? query(block, subBlock, buffer, length) : FALSE;
}

} // extern "C"
