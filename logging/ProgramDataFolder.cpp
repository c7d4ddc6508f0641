#include "ProgramDataFolder.h"

#include <windows.h>
#include <shlobj.h>

std::wstring ProgramDataFolder() {
    wchar_t* folder = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder)))
        path = folder;
    CoTaskMemFree(folder);
    return path;
}
