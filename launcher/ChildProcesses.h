#pragma once

#include <windows.h>

#include "String.h"

// The launcher's ways of running a child process. Each starts the child and waits for it without
// limit.

// Windows' answer to a plain start of a program whose manifest requires administrator rights,
// by a token without them. The Windows SDK's winerror.h has it; MinGW-w64's lacks it.
#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L
#endif

// One child run of a helper program: started without flags, inheriting the launcher's
// environment and folder.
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

// Logs that a child program could not be started: the Win32 error and the program's path. The
// launcher shows no window, so the log is the one place where a deployer sees it.
void LogStartFailure(DWORD error, const wchar_t* program);

// Runs a system program (the first word of the command line, for example "msiexec" or
// "change") from the system folder as a detached child and returns its exit code; 1603 when it
// cannot be started, which is logged.
int RunDetachedAndWait(const wchar_t* commandLine);

// The full path "<system folder>\<first word>.exe" of the program a command line names.
qor::String SystemProgramPath(const wchar_t* commandLine);

// Starts a program through the shell's "runas" verb, which shows the one elevation prompt of
// Windows, and closes its handle once it has ended. `program` is a full path; the program gets
// `parameters` (may be null) and `directory` (may be null) as its current folder. Returns 0 when
// the program ran, else the Win32 error (ERROR_CANCELLED when the user declined).
DWORD RunElevatedAndWait(const wchar_t* program, const wchar_t* parameters, const wchar_t* directory);
