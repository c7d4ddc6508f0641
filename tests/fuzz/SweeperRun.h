#pragma once

#include <windows.h>

#include <string>

// One run of the cleanup tool as the launcher starts it: a child process without arguments,
// waited for, its exit code read. Without a log server the tool writes its own log file
// (Sweeper.<date>.<time>.txt in the local application data folder); the run counts as finished
// when that log shows the smart cleanup's closing line. The files the run made are removed.
struct SweeperOutcome {
    bool started = false;
    DWORD startError = 0;
    bool timedOut = false;
    DWORD exitCode = 0;
    bool finished = false;
};

SweeperOutcome RunSweeper(const std::wstring& program, DWORD timeoutMs);
