#pragma once

#include "String.h"

// Runs a system program (the first word of the command line, for example "msiexec" or
// "change") from the system folder as a detached child, waits for it without limit and returns
// its exit code; 1603 when it cannot be started.
int RunDetachedAndWait(const wchar_t* commandLine);

// The full path "<system folder>\<first word>.exe" of the program a command line names.
qor::String SystemProgramPath(const wchar_t* commandLine);
