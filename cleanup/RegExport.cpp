#include "RegExport.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <vector>

#include "OwnedKey.h"

namespace qor {

namespace {

const wchar_t kLineEnd[] = L"\r\n";
const wchar_t kSectionOpen[] = L"[";
const wchar_t kSectionClose[] = L"]\r\n";
const wchar_t kPathSeparator[] = L"\\";
const wchar_t kDefaultValueName[] = L"@=";
const wchar_t kDwordData[] = L"dword:";
const wchar_t kBinaryData[] = L"hex:";
// The type number is hexadecimal: REG_MULTI_SZ (7) gives hex(7): and REG_QWORD (11) gives hex(b):.
const wchar_t kTypedHexData[] = L"hex(%x):";
const wchar_t kHexContinuation[] = L"\\\r\n  ";
const wchar_t kEscapedCarriageReturn[] = L"\\r";
const wchar_t kEscapedLineFeed[] = L"\\n";
const wchar_t kHexDigits[] = L"0123456789abcdef";
const wchar_t kNameOutOfReach[] = L"; left out: a value of the key above whose name holds a NUL character\r\n";
const wchar_t kKeyOutOfReach[] =
    L"; left out: a key below the one above whose name holds a line break or a NUL character\r\n";
const wchar_t kKeyUnreadable[] = L"; left out: a key that could not be read: ";

// Hex data lines are wrapped as regedit wraps them, so that no line grows without bound.
const size_t kHexLineWidth = 77;
// Most values fit this; a larger one is read again with its real size.
const DWORD kFirstDataSize = 1024;
// Key names hold at most 255 characters.
const DWORD kKeyNameCapacity = 256;

bool HasCharacterBelow(const wchar_t* text, size_t length, wchar_t limit) {
    for (size_t i = 0; i < length; ++i)
        if (text[i] < limit)
            return true;
    return false;
}

// A section line is read up to its line end: a path with a line break or a NUL cannot stand in one.
bool FitsSectionLine(const std::wstring& path) {
    for (wchar_t c : path)
        if (c == L'\r' || c == L'\n' || c == L'\0')
            return false;
    return true;
}

// Inside quotes a backslash and a quote are escaped; line breaks in names are written as \r and
// \n, which Wine's reg import reads back.
void AppendQuoted(const wchar_t* text, size_t length, std::wstring& out) {
    out += L'"';
    for (size_t i = 0; i < length; ++i) {
        wchar_t c = text[i];
        if (c == L'\\' || c == L'"') {
            out += L'\\';
            out += c;
        } else if (c == L'\r') {
            // Only a name can bring a line break here, since IsPlainText refuses data with any
            // character below the space.
            out += kEscapedCarriageReturn;
        } else if (c == L'\n') {
            out += kEscapedLineFeed;
        } else {
            out += c;
        }
    }
    out += L'"';
}

// A REG_SZ is written as quoted text only when that text gives back exactly its bytes: whole
// characters, one terminating NUL and no control character before it. Anything else is hex(1).
bool IsPlainText(const BYTE* data, DWORD size) {
    if (size < sizeof(wchar_t) || size % sizeof(wchar_t) != 0)
        return false;
    const wchar_t* text = reinterpret_cast<const wchar_t*>(data);
    // Six bytes holding "ab" and its NUL give a length of 2. A lone NUL gives 0 and is written as
    // "", while a value of no bytes was refused above and becomes an empty hex(1).
    size_t length = size / sizeof(wchar_t) - 1;
    return text[length] == L'\0' && !HasCharacterBelow(text, length, L' ');
}

// The column is the width already used on the line, so a long name makes the first line break
// after fewer bytes. After "@=hex:" (6 columns) each byte adds 3, and the 24th reaches 78 and
// wraps. Continuation lines start at 2 and wrap at 77, after 25 bytes. Data of no bytes leaves
// just the prefix.
void AppendHexData(const wchar_t* prefix, const BYTE* data, DWORD size, size_t column, std::wstring& out) {
    out += prefix;
    column += wcslen(prefix);
    for (DWORD i = 0; i < size; ++i) {
        out += kHexDigits[data[i] >> 4];
        out += kHexDigits[data[i] & 0x0F];
        // The last byte takes no comma and no continuation, because a trailing backslash would
        // draw the next line into this value.
        if (i + 1 == size)
            break;
        out += L',';
        column += 3;
        if (column >= kHexLineWidth) {
            out += kHexContinuation;
            column = 2;
        }
    }
}

void AppendData(DWORD type, const BYTE* data, DWORD size, size_t column, std::wstring& out) {
    if (type == REG_SZ && IsPlainText(data, size)) {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(data);
        AppendQuoted(text, size / sizeof(wchar_t) - 1, out);
        return;
    }
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        wchar_t number[16];
        DWORD value = 0;
        memcpy(&value, data, sizeof value);
        (void)swprintf_s(number, L"%08lx", static_cast<unsigned long>(value));  // eight digits always fit
        out += kDwordData;
        out += number;
        return;
    }
    if (type == REG_BINARY) {
        AppendHexData(kBinaryData, data, size, column, out);
        return;
    }
    wchar_t prefix[24];
    (void)swprintf_s(prefix, kTypedHexData, static_cast<unsigned int>(type));  // any type number fits
    AppendHexData(prefix, data, size, column, out);
}

void AppendSection(const std::wstring& path, std::wstring& text) {
    text += kSectionOpen;
    text += path;
    text += kSectionClose;
}

// Measurements taken before the values are read. The name length is in characters without the NUL,
// the data size in bytes; both are only starting sizes, as the key can change meanwhile.
struct KeyInfo {
    KeyInfo() : subKeys(0), values(0), longestValueName(0), largestData(0) {}
    DWORD subKeys;
    DWORD values;
    DWORD longestValueName;
    DWORD largestData;
};

// The length is passed along so that a name holding a NUL is reported whole, not cut at the NUL.
std::wstring ValuePath(const std::wstring& keyPath, const wchar_t* name, size_t nameLength) {
    return keyPath + kPathSeparator + std::wstring(name, nameLength);
}

// Values in index order. A value that grew since the key was measured is read again with room
// for it; a failure of any other kind ends the list. A list that ends early because values went
// meanwhile has lost nothing that is still there to delete.
void AppendValues(HKEY key, const std::wstring& path, const KeyInfo& info, std::wstring& text, ExportGaps& gaps) {
    // The extra character is for the terminating NUL, which RegEnumValueW counts in the capacity
    // it is given. The data buffer has at least one byte, so that its pointer is not null.
    std::vector<wchar_t> name(info.longestValueName + 1);
    std::vector<BYTE> data(info.largestData > 0 ? info.largestData : 1);
    for (DWORD index = 0; index < info.values;) {
        // Both sizes are set anew on each round, because the call overwrites them with the lengths
        // it found.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        LONG result = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        if (result == ERROR_MORE_DATA) {
            // The call does not tell which buffer was short, so both grow. The index stays, and
            // the same value is read again.
            name.resize(name.size() * 2);
            data.resize(size > data.size() ? size : data.size() * 2);
            continue;
        }
        if (result == ERROR_NO_MORE_ITEMS)
            return;
        if (result != ERROR_SUCCESS) {
            gaps.push_back(ExportGap{path, static_cast<DWORD>(result)});
            return;
        }
        if (!AppendValueLine(name.data(), nameLength, type, data.data(), size, text))
            gaps.push_back(ExportGap{ValuePath(path, name.data(), nameLength), ERROR_SUCCESS});
        ++index;
    }
}

// Writes the key's own section first, then recurses into its subkeys, so a parent stands before
// its children. A subkey that cannot be exported becomes a gap and the walk goes on, while a
// failed enumeration ends the walk of this key only.
void AppendTree(HKEY key, const std::wstring& path, std::wstring& text, ExportGaps& gaps) {
    AppendSection(path, text);
    KeyInfo info;
    LONG result = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &info.subKeys, nullptr, nullptr, &info.values,
                                   &info.longestValueName, &info.largestData, nullptr, nullptr);
    if (result != ERROR_SUCCESS) {
        gaps.push_back(ExportGap{path, static_cast<DWORD>(result)});
        text += kLineEnd;
        return;
    }
    AppendValues(key, path, info, text, gaps);
    // The values and this blank line must precede the subkeys: a value line belongs to the last
    // section line above it.
    text += kLineEnd;
    wchar_t name[kKeyNameCapacity];
    for (DWORD index = 0; index < info.subKeys; ++index) {
        DWORD length = kKeyNameCapacity;
        result = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            return;
        if (result != ERROR_SUCCESS) {
            // The subkey's name is unknown here, so the gap names the parent.
            gaps.push_back(ExportGap{path, static_cast<DWORD>(result)});
            return;
        }
        std::wstring childPath = path + kPathSeparator + std::wstring(name, length);
        // Checked before opening, since RegOpenKeyExW would take a name with a NUL only up to that
        // NUL and could open another key. It also keeps line breaks out of the comment line
        // written below.
        if (!FitsSectionLine(childPath)) {
            text += kKeyOutOfReach;
            gaps.push_back(ExportGap{childPath, ERROR_SUCCESS});
            continue;
        }
        OwnedKey child;
        result = RegOpenKeyExW(key, name, 0, KEY_READ, child.Receive());
        if (result != ERROR_SUCCESS) {
            text += kKeyUnreadable + childPath + kLineEnd;
            gaps.push_back(ExportGap{childPath, static_cast<DWORD>(result)});
            continue;
        }
        AppendTree(child.Get(), childPath, text, gaps);
    }
}

} // namespace

// The result tells only whether the key could be opened. True can still come with new gaps, so a
// caller that needs a complete export must look at those too.
bool AppendKeyExport(HKEY parent, const wchar_t* subKey, const std::wstring& path, std::wstring& text,
                     ExportGaps& gaps) {
    OwnedKey key;
    LONG result = RegOpenKeyExW(parent, subKey, 0, KEY_READ, key.Receive());
    if (result != ERROR_SUCCESS) {
        gaps.push_back(ExportGap{path, static_cast<DWORD>(result)});
        return false;
    }
    if (!FitsSectionLine(path)) {
        text += kKeyOutOfReach;
        gaps.push_back(ExportGap{path, ERROR_SUCCESS});
        return true;
    }
    AppendTree(key.Get(), path, text, gaps);
    return true;
}

bool AppendValueExport(HKEY key, const std::wstring& path, const wchar_t* name, std::wstring& text,
                       ExportGaps& gaps) {
    std::vector<BYTE> data(kFirstDataSize);
    DWORD type = REG_NONE;
    DWORD size = kFirstDataSize;
    LONG result = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    while (result == ERROR_MORE_DATA) {
        // The failed call has put the needed size into size. A value of 3000 bytes fails with the
        // first 1024 and is read on the second call; the loop repeats if the value grows in
        // between.
        data.resize(size);
        result = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    }
    if (result != ERROR_SUCCESS) {
        // A null name means the unnamed value, and its gap path ends in the backslash.
        const wchar_t* shown = name ? name : L"";
        gaps.push_back(ExportGap{ValuePath(path, shown, wcslen(shown)), static_cast<DWORD>(result)});
        return false;
    }
    AppendReadValueExport(path, name, type, data.data(), size, text, gaps);
    return true;
}

void AppendReadValueExport(const std::wstring& path, const wchar_t* name, DWORD type, const BYTE* data, DWORD size,
                           std::wstring& text, ExportGaps& gaps) {
    size_t nameLength = name ? wcslen(name) : 0;
    if (!FitsSectionLine(path)) {
        text += kKeyOutOfReach;
        gaps.push_back(ExportGap{ValuePath(path, name ? name : L"", nameLength), ERROR_SUCCESS});
        return;
    }
    AppendSection(path, text);
    // AppendValueLine refuses only names of at least one character, so a null name does not reach
    // ValuePath.
    if (!AppendValueLine(name, nameLength, type, data, size, text))
        gaps.push_back(ExportGap{ValuePath(path, name, nameLength), ERROR_SUCCESS});
    text += kLineEnd;
}

bool AppendValueLine(const wchar_t* name, size_t nameLength, DWORD type, const BYTE* data, DWORD size,
                     std::wstring& text) {
    if (nameLength > 0 && HasCharacterBelow(name, nameLength, L'\x01')) {
        text += kNameOutOfReach;
        return false;
    }
    // Remembered so that the wrapping of hex data counts the name: "Path"= already takes 7
    // columns.
    size_t lineStart = text.size();
    if (nameLength == 0) {
        text += kDefaultValueName;
    } else {
        AppendQuoted(name, nameLength, text);
        text += L'=';
    }
    AppendData(type, data, size, text.size() - lineStart, text);
    text += kLineEnd;
    return true;
}

} // namespace qor
