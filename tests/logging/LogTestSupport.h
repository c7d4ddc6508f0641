#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegistryValueGuard.h"

class CLOGFile;

// Helpers of the logger tests: the LogLevel setting, the log folder and a log pipe of their own.
namespace logtest {

// Sets or removes HKCU "Software\Orvane Corporation\Orvane Tavi" "LogLevel" and puts back what
// was there before when it goes.
class LogLevelSetting {
public:
    LogLevelSetting();
    void Set(DWORD level);
    void Set(DWORD type, const std::wstring& text);  // REG_SZ, REG_EXPAND_SZ
    void SetBytes(DWORD type, const void* data, DWORD size);  // any type, the bytes as given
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
// folder (or the folder given) during a test; deleted when the object goes, after the logger has
// been destroyed.
class NewLogFiles {
public:
    explicit NewLogFiles(const std::wstring& pattern);
    NewLogFiles(const std::wstring& folder, const std::wstring& pattern);
    ~NewLogFiles();
    std::vector<std::wstring> Paths() const;  // full paths of the files made since construction
    std::string ReadOnly() const;             // the content of the one new file (fails unless one)
    std::wstring OnlyPath() const;

private:
    NewLogFiles(const NewLogFiles&);
    NewLogFiles& operator=(const NewLogFiles&);
    std::wstring folder_;
    std::wstring pattern_;
    std::vector<std::wstring> before_;
};

// What a testenv::FollowingReader saw of a log being written: `before` is logged, the reader
// opens the file and reads it, `after` is logged and the reader reads on.
struct Followed {
    bool opened;
    DWORD openError;
    std::string atOpening;  // every byte in the file when the reader came
    std::string later;      // the bytes that came after
};
Followed FollowWhileWriting(CLOGFile* log, const std::wstring& path, const wchar_t* before, const wchar_t* after);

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
