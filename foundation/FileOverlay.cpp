/*
 * Keeps the upper-cased paths of removed items and answers a lookup by climbing from the path
 * towards its root, so one entry for a folder hides everything below it. Overlays nest: each one
 * restores its predecessor when destroyed, so they must go in reverse order of creation.
 */
#include "FileOverlay.h"

#include <windows.h>

#include <wchar.h>

namespace qor {

namespace {

const wchar_t kSeparator = L'\\';

FileOverlay* g_active = nullptr;

// Upper-casing keeps the length, so the text is mapped in place.
std::wstring Folded(const wchar_t* path) {
    std::wstring folded(path ? path : L"");
    if (!folded.empty())
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, folded.c_str(), static_cast<int>(folded.size()), &folded[0],
                     static_cast<int>(folded.size()));
    return folded;
}

} // namespace

FileOverlay::FileOverlay() : files_(0), folders_(0), previous_(g_active) { g_active = this; }

FileOverlay::~FileOverlay() { g_active = previous_; }

FileOverlay* FileOverlay::Active() { return g_active; }

bool FileOverlay::IsRemoved(const wchar_t* path) const {
    if (removed_.empty())
        return false;
    std::wstring level = Folded(path);
    for (;;) {
        if (removed_.count(level))
            return true;
        size_t at = level.rfind(kSeparator);
        if (at == std::wstring::npos)
            return false;
        // C:\A\f.txt is looked up first, then C:\A, then C:.
        level.resize(at);
    }
}

void FileOverlay::Remove(const wchar_t* path, bool isFolder) {
    removed_.insert(Folded(path));
    ++(isFolder ? folders_ : files_);
}

} // namespace qor
