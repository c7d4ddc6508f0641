#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "FuzzRandom.h"

// Random registry names, values and trees for the fuzzer. Names hold up to 255 characters of any
// script (surrogate pairs, control characters and printf directives included); key names never
// hold a backslash, value names may. Values come in every type, with empty, odd-sized,
// mismatched and huge data.
class RandomRegistry {
public:
    explicit RandomRegistry(FuzzRandom& random);

    std::wstring KeyName();
    std::wstring ValueName();
    // A short name of hexadecimal digits and a few letters: the kind that other names contain.
    std::wstring ShortName();
    // A name that is almost a packed product code, or one of the classic stray names ("0", "").
    std::wstring StrayName();
    std::wstring PackedCode();  // 32 hexadecimal digits, a fresh code
    std::wstring BracedGuid();
    // A display name that is close to the product's names but none of them.
    std::wstring NearMissName();
    std::wstring Text(size_t maxLength);  // random text without backslashes

    // Creates `name` below `parent`; null when the registry refuses it.
    HKEY MakeKey(HKEY parent, const std::wstring& name);
    void SetValue(HKEY key, const std::wstring& name);  // random type and data
    void SetText(HKEY key, const std::wstring& name, const std::wstring& text);
    void PlantValues(HKEY key, int most);
    // A random subtree below `key`; `budget` counts the keys still allowed.
    void PlantTree(HKEY key, int depth, int& budget);
    // A chain of `levels` keys with names of one to three characters.
    void PlantDeepChain(HKEY key, int levels);
    // A chain whose last key's path, counted from the registry root, is `target` characters long
    // when `key`'s path is `keyLength` long; the last key gets subkeys and its parent siblings.
    void PlantPathLimitChain(HKEY key, size_t keyLength, size_t target);
    // Many subkeys and values side by side.
    void PlantWideKey(HKEY key, int subkeys);

    FuzzRandom& Random() { return random_; }

private:
    RandomRegistry(const RandomRegistry&);
    RandomRegistry& operator=(const RandomRegistry&);

    wchar_t Letter(int pool);
    std::vector<BYTE> Data(DWORD type);
    std::wstring Name(size_t length, bool keyName);
    size_t NameLength();

    FuzzRandom& random_;
    size_t hugeBytesLeft_;
};
