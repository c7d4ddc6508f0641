#pragma once

#include <windows.h>

#include "Owned.h"

// An open registry key, closed with RegCloseKey.
struct RegistryKeyTraits {
    typedef HKEY Type;
    static HKEY None() { return nullptr; }
    // cppcheck-suppress constParameter ; a handle is a value, not a pointer to data
    static bool Holds(HKEY key) { return key != nullptr; }
    static void Close(HKEY key) { RegCloseKey(key); }
};

typedef Owned<RegistryKeyTraits> OwnedKey;
