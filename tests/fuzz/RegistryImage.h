#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

// A copy of registry trees in memory: every key below the given area roots with its values, by
// full path ("HKLM\SOFTWARE\...", "HKCU\Software\..."). The fuzzer compares what the cleanup tool
// left with what its rules allow, and puts the registry back between runs.

struct ValueImage {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool operator==(const ValueImage& other) const { return type == other.type && data == other.data; }
    bool operator!=(const ValueImage& other) const { return !(*this == other); }
};

struct KeyImage {
    std::map<std::wstring, ValueImage> values;  // by exact name; "" is the key's default value
};

typedef std::map<std::wstring, KeyImage> RegistryImage;

// One tree the fuzzer watches: a root and a path below it.
struct RegistryArea {
    HKEY root;
    std::wstring path;
    std::wstring FullPath() const;  // "HKLM\path" or "HKCU\path"
};

// Adds the tree below the area's key (nothing when the key is missing).
void ReadArea(const RegistryArea& area, RegistryImage& image);
RegistryImage ReadAreas(const std::vector<RegistryArea>& areas);

// Everything that differs, one readable line each (at most `limit` lines).
std::vector<std::string> Differences(const RegistryImage& expected, const RegistryImage& actual, size_t limit);

// Makes the areas hold exactly what the image holds: removes the keys and values it lacks and
// puts back the ones it has.
void RestoreAreas(const std::vector<RegistryArea>& areas, const RegistryImage& image);

// True when `path` is `tree` or lies below it (ASCII letters compared without case, as the
// registry compares the names the fuzzer plants).
bool IsInTree(const std::wstring& path, const std::wstring& tree);

// The registry root of a full path and the rest of it.
HKEY RootOf(const std::wstring& fullPath, std::wstring& rest);

// A printable form of a registry text: ASCII as it is, everything else as \uXXXX.
std::string Printable(const std::wstring& text, size_t limit = 160);
