#pragma once

#include <windows.h>

// The name of the log server's pipe. A server serves the kit's standard name unless another
// process holds it; then it serves the name of its own run: the standard name, a dot and the
// server's process id in decimal.
class LogPipeName {
public:
    LogPipeName();                               // the standard name
    explicit LogPipeName(DWORD serverProcessId);  // the run-private name of that process's server
    const wchar_t* Text() const { return text_; }

private:
    static const size_t kCapacity = 64;
    wchar_t text_[kCapacity];
};
