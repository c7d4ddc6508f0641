#pragma once

// One run of the launcher after the log server started: reads the command line and runs what
// its switches ask for. Writes the exit code once, at its end.
void RunSetup(const wchar_t* commandLine, int& exitCode);
