#pragma once

#include <windows.h>

#include "Owned.h"

// A kernel handle (process, thread, event, file, pipe), closed with CloseHandle. Null and
// INVALID_HANDLE_VALUE both mean "no handle": the system's functions report failure with one or
// the other.
struct KernelHandleTraits {
    typedef HANDLE Type;
    static HANDLE None() { return nullptr; }
    // cppcheck-suppress constParameter ; a handle is a value, not a pointer to data
    static bool Holds(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};

typedef Owned<KernelHandleTraits> OwnedHandle;
