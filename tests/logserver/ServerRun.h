#pragma once

#include <windows.h>

#include <string>

#include "ServerTestKit.h"

namespace servertest {

// The server of this process (StartLogger) for one test, under its own stem; stopped at the
// latest when the test ends.
class ServerRun {
public:
    explicit ServerRun(const wchar_t* stem, int force = 1);
    ~ServerRun();
    void Stop();
    const LogFiles& Files() const { return files_; }
    bool WaitForLine(const std::string& line, size_t count, DWORD timeoutMs) const;

private:
    ServerRun(const ServerRun&);
    ServerRun& operator=(const ServerRun&);
    LogFiles files_;
    bool stopped_;
};

} // namespace servertest
