#pragma once

#include <windows.h>

#include "Owned.h"

// A file search of FindFirstFileW, closed with FindClose.
struct FindHandleTraits {
    typedef HANDLE Type;
    static HANDLE None() { return INVALID_HANDLE_VALUE; }
    // cppcheck-suppress constParameter ; a handle is a value, not a pointer to data
    static bool Holds(HANDLE handle) { return handle != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { FindClose(handle); }
};

typedef Owned<FindHandleTraits> OwnedFindHandle;
