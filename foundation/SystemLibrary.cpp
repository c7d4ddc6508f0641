#include "SystemLibrary.h"

#include <wchar.h>

namespace qor {

namespace {

const wchar_t kSeparator[] = L"\\";

// "<system folder>\<file name>", or false when it does not fit.
bool SystemPath(const wchar_t* fileName, wchar_t (&path)[MAX_PATH]) {
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    if (static_cast<size_t>(length) + wcslen(kSeparator) + wcslen(fileName) >= MAX_PATH)
        return false;
    return wcscat_s(path, kSeparator) == 0 && wcscat_s(path, fileName) == 0;
}

HMODULE LoadFromSystemFolder(const wchar_t* fileName) {
    wchar_t path[MAX_PATH] = {};
    if (!SystemPath(fileName, path))
        return nullptr;
    // The altered search order looks for the library's own imports beside it, in the system
    // folder, not beside the program.
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace

SystemLibrary::SystemLibrary(const wchar_t* fileName) : module_(LoadFromSystemFolder(fileName)) {}

SystemLibrary::~SystemLibrary() {
    if (module_)
        FreeLibrary(module_);
}

} // namespace qor
