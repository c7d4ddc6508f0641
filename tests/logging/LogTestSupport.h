#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegistryValueGuard.h"

// Helpers of the logger tests: the LogLevel setting, the log folder and a log pipe of their own.
namespace logtest {

// Sets or removes HKCU "Software\Orvane Corporation\Orvane Tavi" "LogLevel" and puts back what
// was there before when it goes.
class LogLevelSetting {
public:
    LogLevelSetting();
    void Set(DWORD level);
    void Remove();

private:
    testenv::RegistryValueGuard guard_;
};

// A test of this program's logger: no logger and no LogLevel value when it starts, no logger
// when it ends.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    LogLevelSetting level_;
};

// The log files of one pattern (e.g. L"Sweeper.*.txt") that appear in the local application data
// folder during a test; deleted when the object goes, after the logger has been destroyed.
class NewLogFiles {
public:
    explicit NewLogFiles(const std::wstring& pattern);
    ~NewLogFiles();
    std::vector<std::wstring> Paths() const;  // full paths of the files made since construction
    std::string ReadOnly() const;             // the content of the one new file (fails unless one)
    std::wstring OnlyPath() const;

private:
    NewLogFiles(const NewLogFiles&);
    NewLogFiles& operator=(const NewLogFiles&);
    std::wstring pattern_;
    std::vector<std::wstring> before_;
};

// A log server stand-in: one message-mode instance of the log pipe, created at construction,
// and a thread that accepts one client and collects every message it writes.
class PipeServer {
public:
    PipeServer();
    ~PipeServer();
    bool Created() const { return pipe_ != INVALID_HANDLE_VALUE; }
    // Waits until `count` messages arrived (or the time is up) and returns what arrived.
    std::vector<std::string> WaitForMessages(size_t count, DWORD timeoutMs);
    bool WaitForClientGone(DWORD timeoutMs);  // a client connected and closed its end
    bool ClientConnected();
    // Connects to the instance as a client of its own and writes one message: true when that
    // message is the first the server received (false when the instance was taken or another
    // client's message came first).
    bool ProbeIsFirstClient(const std::string& message, DWORD timeoutMs);

private:
    PipeServer(const PipeServer&);
    PipeServer& operator=(const PipeServer&);
    static DWORD WINAPI Run(void* self);
    void Serve();

    HANDLE pipe_;
    HANDLE thread_;
    CRITICAL_SECTION lock_;
    std::vector<std::string> messages_;
    volatile LONG connected_;
    volatile LONG gone_;
};

} // namespace logtest
