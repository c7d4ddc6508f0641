#include "DllSearch.h"

namespace qor {

namespace {

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

const wchar_t kKernel[] = L"kernel32.dll";
const char kSetDefaultDllDirectories[] = "SetDefaultDllDirectories";
const wchar_t kNoExtraFolder[] = L"";

typedef BOOL(WINAPI* SetDefaultDllDirectoriesFunction)(DWORD directoryFlags);

// Looked up at run time: importing it would keep the program from starting where it is missing.
SetDefaultDllDirectoriesFunction FindSetDefaultDllDirectories() {
    HMODULE kernel = GetModuleHandleW(kKernel);
    if (!kernel)
        return nullptr;
    // Through void*: FARPROC is a function pointer of another signature.
    return reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, kSetDefaultDllDirectories)));
}

} // namespace

bool RestrictDllSearchToSystemFolder() {
    SetDefaultDllDirectoriesFunction setDefault = FindSetDefaultDllDirectories();
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return true;
    SetDllDirectoryW(kNoExtraFolder);
    return false;
}

} // namespace qor
