/*
 * Copies the shell's answer for the program data folder into a string the caller owns.
 */
#include "UndoFolder.h"

#include <windows.h>
#include <shlobj.h>

namespace qor {

const wchar_t kUndoFileStem[] = L"Sweeper";
const wchar_t kUndoFileWildcard[] = L"Sweeper.*.undo.reg";
const wchar_t kPreviewFileWildcard[] = L"Sweeper.*.preview.reg";

std::wstring UndoFolder() {
    wchar_t* folder = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder)))
        path = folder;
    // Reached on failure too; freeing null does nothing.
    CoTaskMemFree(folder);
    return path;
}

} // namespace qor
