#include "LogFile.h"

#include <stdio.h>
#include <wchar.h>

namespace {

const wchar_t kFallbackSuffix[] = L"_log%02d.txt";
const wchar_t kNumberedName[] = L"%.*s.%d%s";
// Bounds the search for a free name; when every number is taken the last name is appended to.
const int kLastFallbackNumber = 999;
const size_t kPathCapacity = 260;

// Where the program path's extension starts: its last dot, when that dot belongs to the file
// name and not to a folder; else the end of the path, so that the suffix is appended.
size_t ExtensionStart(const wchar_t* programPath) {
    size_t length = wcslen(programPath);
    const wchar_t* dot = wcsrchr(programPath, L'.');
    if (!dot)
        return length;
    for (const wchar_t* p = dot; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            return length;
    return static_cast<size_t>(dot - programPath);
}

void FormatNumberedName(const wchar_t* programPath, size_t keep, int number, wchar_t* path) {
    wchar_t suffix[32];
    _snwprintf_s(suffix, 32, _TRUNCATE, kFallbackSuffix, number);
    size_t suffixLength = wcslen(suffix);
    // A name that would not fit loses the end of the path, never the suffix.
    if (keep + suffixLength > kPathCapacity - 1)
        keep = kPathCapacity - 1 - suffixLength;
    wmemcpy(path, programPath, keep);
    wcscpy_s(path + keep, kPathCapacity - keep, suffix);
}

} // namespace

void MakeFallbackLogFileName(const wchar_t* programPath, wchar_t* path) {
    if (!programPath)
        programPath = L"";
    size_t keep = ExtensionStart(programPath);
    for (int number = 0; number <= kLastFallbackNumber; ++number) {
        FormatNumberedName(programPath, keep, number, path);
        if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
            return;
    }
}

bool MakeNumberedLogFileName(const wchar_t* path, int number, wchar_t* numbered) {
    size_t extension = ExtensionStart(path);
    return _snwprintf_s(numbered, kPathCapacity, _TRUNCATE, kNumberedName, static_cast<int>(extension), path, number,
                        path + extension) >= 0;
}
