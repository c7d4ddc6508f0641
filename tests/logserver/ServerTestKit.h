#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ClientLines.h"
#include "RegistryValueGuard.h"
#include "ServerLines.h"

// Helpers of the log server tests: the server's file, the configuration key, client processes.
namespace servertest {

using testenv::kClientGone;  // the server's line when a client has closed its end

// The files "<stem>.*.txt" in the local application data folder; removed when it is made and
// when it goes.
class LogFiles {
public:
    explicit LogFiles(const std::wstring& stem);
    ~LogFiles();
    std::vector<std::wstring> Names() const;
    std::wstring OnlyPath() const;              // fails the test unless there is exactly one
    std::vector<std::string> Lines() const;     // of the only file
    size_t Count(const std::string& line) const;  // lines equal to `line` in the only file

private:
    LogFiles(const LogFiles&);
    LogFiles& operator=(const LogFiles&);
    void RemoveAll() const;
    std::wstring Pattern() const;
    std::wstring stem_;
};

// A client end of the log pipe in this process, opened and written to as any program could.
class PipeClient {
public:
    PipeClient();  // fails the test when the pipe cannot be opened
    ~PipeClient();
    void Write(const std::string& message);  // one message; fails the test unless all of it went
    void Close();

private:
    PipeClient(const PipeClient&);
    PipeClient& operator=(const PipeClient&);
    HANDLE pipe_;
};

// HKCU "Software\Orvane Corporation\Orvane Tavi": puts back what it found when it goes (the
// values "LogEnable" and "LogLevel", and the key itself).
class ConfigKey : public testenv::RegistryValueGuard {
public:
    ConfigKey();
    static bool Exists();
};

// A manual-reset event that clients open by name.
class NamedEvent {
public:
    explicit NamedEvent(const std::wstring& name);
    ~NamedEvent();
    const std::wstring& Name() const { return name_; }
    void Set();

private:
    NamedEvent(const NamedEvent&);
    NamedEvent& operator=(const NamedEvent&);
    std::wstring name_;
    HANDLE event_;
};

// A semaphore that other processes release by name, each once when it is ready.
class NamedSemaphore {
public:
    explicit NamedSemaphore(const std::wstring& name);
    ~NamedSemaphore();
    bool Wait(DWORD timeoutMs);  // takes one release

private:
    NamedSemaphore(const NamedSemaphore&);
    NamedSemaphore& operator=(const NamedSemaphore&);
    HANDLE semaphore_;
};

// One run of logserver_client.exe (see LogClient.cpp) or of another test program of the bin
// folder; killed if still running when it goes.
class Client {
public:
    explicit Client(const std::wstring& arguments, const wchar_t* program = L"logserver_client.exe");
    ~Client();
    bool Started() const { return process_ != nullptr; }
    DWORD ProcessId() const { return process_ ? GetProcessId(process_) : 0; }
    DWORD Wait(DWORD timeoutMs);  // the exit code, or WAIT_TIMEOUT
    void Kill();

private:
    Client(const Client&);
    Client& operator=(const Client&);
    HANDLE process_;
};

std::wstring RawArguments(int client, int count, const clientlines::Shape& shape, const std::wstring& goEvent = L"");
// The same client, pausing after `pauseAt` lines until `resumeEvent` is set.
std::wstring PausingRawArguments(int client, int count, const clientlines::Shape& shape, const std::wstring& goEvent,
                                 int pauseAt, const std::wstring& resumeEvent);

// Checks the lines of raw clients 1..clients in `lines`: each of `count` lines per client
// exactly once and whole; with count 0 (a client that was killed) any number of its lines, in
// order, each whole. Returns the lines that are no client line, for the caller to check.
std::vector<std::string> CheckClientLines(const std::vector<std::string>& lines, const std::vector<int>& counts,
                                          const clientlines::Shape& shape);

} // namespace servertest
