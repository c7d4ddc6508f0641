// A program that loads a library by name, as a system DLL does at run time:
//   dll_search_probe restricted|open <library>
// "restricted" first limits the search as the kit's programs do as their first action.
// Exit codes: 0 the library was not found, 1 it was loaded (from beside this program), 2 bad
// arguments, 3 the search could not be limited to the system folder.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "DllSearch.h"

namespace {

enum ExitCode { kNotFound = 0, kLoaded = 1, kUsage = 2, kNotLimited = 3 };

int Probe(const std::wstring& mode, const wchar_t* library) {
    if (mode == L"restricted") {
        if (!qor::RestrictDllSearchToSystemFolder())
            return kNotLimited;
    } else if (mode != L"open") {
        return kUsage;
    }
    HMODULE module = LoadLibraryW(library);
    if (!module)
        return kNotFound;
    FreeLibrary(module);
    return kLoaded;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int result = argv && argc == 3 ? Probe(argv[1], argv[2]) : kUsage;
    if (argv)
        LocalFree(argv);
    return result;
}
