#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qor {

// Registry content as the text that "reg import" and regedit read back (the "Windows Registry
// Editor Version 5.00" format, CR LF line ends, to be stored as UTF-16LE). Every function appends
// whole sections: a "[path]" line, the value lines, one blank line.

// What an export could not hold completely: the full path of a key (or "<key>\<value name>"),
// and the Win32 error that kept it out, or ERROR_SUCCESS for a name the format cannot hold (a
// NUL character, a line break in a key's name). What the path names was left out, or for a key
// whose values or subkeys could not all be read, the rest of them.
struct ExportGap {
    std::wstring path;
    DWORD error;
};
typedef std::vector<ExportGap> ExportGaps;

// The key `subKey` of the open `parent` with its whole tree, named `path` (with its root, such
// as "HKEY_LOCAL_MACHINE\SOFTWARE\..."). False, with nothing appended, when it cannot be opened.
bool AppendKeyExport(HKEY parent, const wchar_t* subKey, const std::wstring& path, std::wstring& text,
                     ExportGaps& gaps);

// One value of the open `key` named `path`. False, with nothing appended, when it cannot be read.
bool AppendValueExport(HKEY key, const std::wstring& path, const wchar_t* name, std::wstring& text,
                       ExportGaps& gaps);

// One value named `path` whose type and data the caller read already.
void AppendReadValueExport(const std::wstring& path, const wchar_t* name, DWORD type, const BYTE* data, DWORD size,
                           std::wstring& text, ExportGaps& gaps);

// The line of one value: "name"= (or @= for the unnamed value) and its data in the form that
// gives back exactly its type and bytes, CR LF included. A name that no line can hold (one with
// a NUL character) gives a comment line instead, and false.
bool AppendValueLine(const wchar_t* name, size_t nameLength, DWORD type, const BYTE* data, DWORD size,
                     std::wstring& text);

} // namespace qor
