#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The client processes of one benchmark phase (tests/logserver/LogClient.cpp), started from the
// benchmark's own folder; those still running when the set goes are killed.
class BenchClients {
public:
    BenchClients();
    ~BenchClients();

    bool Start(const std::wstring& arguments);
    // Waits for every client to end; the number that ended with exit code 0.
    size_t WaitAll(DWORD timeoutMs);
    size_t Size() const { return processes_.size(); }

private:
    BenchClients(const BenchClients&);
    BenchClients& operator=(const BenchClients&);

    std::wstring program_;
    std::vector<HANDLE> processes_;
};

// A named go event (manual reset) and the semaphore "<name>.ready" that each raw client
// releases once connected.
class StartingGate {
public:
    StartingGate(const std::wstring& name, LONG clients);
    ~StartingGate();
    const std::wstring& Name() const { return name_; }
    bool WaitUntilAllReady(LONG clients, DWORD timeoutMs);
    void Open() { SetEvent(go_); }

private:
    StartingGate(const StartingGate&);
    StartingGate& operator=(const StartingGate&);
    std::wstring name_;
    HANDLE go_;
    HANDLE ready_;
};
