#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Starts a program of the kit as a test would: full 32-bit exit code, its debugger output and its
// standard output.
namespace testenv {

struct ChildOptions {
    std::wstring currentDirectory;  // empty: the test's own
    std::wstring commandLine;       // the whole command line, program name included; empty:
                                    // "\"program\" arguments"
    bool asDebuggee = false;        // collect OutputDebugString texts
    bool debugDescendants = false;  // with asDebuggee: also every process the child starts, whose
                                    // command lines are collected
    DWORD timeoutMs = 120000;       // the child is killed after this
};

// A start or an end of a debugged descendant, as the debugger heard of it.
struct ProcessEvent {
    bool started;              // false: the process ended
    std::wstring commandLine;  // as the process got it
};

struct ChildResult {
    bool started = false;
    DWORD startError = 0;
    bool timedOut = false;
    DWORD exitCode = 0;
    std::vector<std::wstring> debugOutput;  // of the child and of its debugged descendants
    std::vector<std::wstring> descendantCommandLines;  // as each descendant got it, in start order
    // The descendants' starts and ends in the order the debug loop saw them: a process that
    // waits for its child before starting the next shows the child's end before that start.
    std::vector<ProcessEvent> descendantEvents;
    std::string standardOutput;
};

// Runs `program` (full path; used as the application name) with the command line
// "\"program\" arguments", or the options' own, and waits for it.
ChildResult RunChild(const std::wstring& program, const std::wstring& arguments,
                     const ChildOptions& options = ChildOptions());

// Starts a child without waiting; the caller owns the returned process handle.
HANDLE StartChild(const std::wstring& program, const std::wstring& arguments);

} // namespace testenv
