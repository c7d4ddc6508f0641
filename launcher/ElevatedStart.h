#pragma once

#include <windows.h>

// Starts a program through the shell's "runas" verb, which shows the one elevation prompt of
// Windows, waits for it without limit and closes its handle. `program` is a full path; the
// program gets no arguments and `directory` (may be null) as its current folder. Returns 0
// when the program ran, else the Win32 error (ERROR_CANCELLED when the user declined).
DWORD RunElevatedAndWait(const wchar_t* program, const wchar_t* directory);
