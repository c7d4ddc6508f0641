#pragma once

// One run of the launcher after the log server started: reads the command line and runs what
// its switches ask for. `unifiedLog` is the path of the log server's file (empty when it writes
// none). Writes the exit code once, at its end.
void RunSetup(const wchar_t* commandLine, const wchar_t* unifiedLog, int& exitCode);
