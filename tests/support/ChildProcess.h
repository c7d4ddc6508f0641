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

struct ChildResult {
    bool started = false;
    DWORD startError = 0;
    bool timedOut = false;
    DWORD exitCode = 0;
    std::vector<std::wstring> debugOutput;  // of the child and of its debugged descendants
    std::vector<std::wstring> descendantCommandLines;  // as each descendant got it, in start order
    std::string standardOutput;
};

// Runs `program` (full path; used as the application name) with the command line
// "\"program\" arguments", or the options' own, and waits for it.
ChildResult RunChild(const std::wstring& program, const std::wstring& arguments,
                     const ChildOptions& options = ChildOptions());

// Starts a child without waiting; the caller owns the returned process handle.
HANDLE StartChild(const std::wstring& program, const std::wstring& arguments);

} // namespace testenv
