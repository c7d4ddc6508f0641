#pragma once

#include <windows.h>

// The name of the log server's pipe. A server serves the kit's standard name unless another
// process holds it; then it serves the name of its own run: the standard name, a dot and the
// run part. The run part is the server's process id in decimal, a dot and 32 random hexadecimal
// digits, so that no other process can create the name before the server does. The server hands
// its run part to the programs of its run through the process environment, which children
// inherit.
class LogPipeName {
public:
    static const size_t kRunPartCapacity = 48;

    LogPipeName();                              // the standard name
    explicit LogPipeName(const wchar_t* runPart);  // the run's own name; empty when the part is no run part
    const wchar_t* Text() const { return text_; }
    bool IsEmpty() const { return text_[0] == L'\0'; }

    // A new run part for this process; false when no random number could be had.
    static bool MakeRunPart(wchar_t (&runPart)[kRunPartCapacity]);
    // The form of a run part: decimal digits, a dot, 32 lower-case hexadecimal digits. Nothing
    // else is ever made into a pipe name, so that a handed text cannot name a remote pipe.
    static bool IsRunPart(const wchar_t* text);
    // Hands the run part to this process's loggers and to the children it starts from now on.
    static void HandOver(const wchar_t* runPart);
    // The run part handed to this process; false when none (or no valid one) was.
    static bool Handed(wchar_t (&runPart)[kRunPartCapacity]);

private:
    static const size_t kCapacity = 96;
    wchar_t text_[kCapacity];
};
