#pragma once

#include <windows.h>

#include "String.h"

// Windows' answer to a plain start of a program whose manifest requires administrator rights,
// by a token without them. The Windows SDK's winerror.h has it; MinGW-w64's lacks it.
#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L
#endif

// One child run of a helper program: started without flags, inheriting the launcher's
// environment and folder, waited for without limit.
struct ChildRun {
    bool started;
    DWORD startError;  // the Win32 error of a failed start
    BOOL gotExitCode;  // what GetExitCodeProcess returned
    DWORD exitCode;
};

ChildRun StartAndWait(qor::String commandLine);

// For test programs that link the launcher's code: a hook asked before every start of
// StartAndWait. A non-zero answer refuses the start with that error code, as Windows would (for
// example ERROR_ELEVATION_REQUIRED, which no test machine under Wine ever gives). Nothing in
// the shipped launcher sets it.
typedef DWORD (*StartRefusal)(const wchar_t* commandLine);
void SetStartRefusalForTests(StartRefusal refusal);
