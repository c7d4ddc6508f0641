/*
 * Starts and reaps client processes, and holds them at a common starting line. Each client counts
 * up the gate's semaphore, WaitUntilAllReady takes one count per client, and Open then releases
 * them all through one event.
 */
#include "BenchClients.h"

#include "ChildProcess.h"
#include "Paths.h"

BenchClients::BenchClients() : program_(testenv::ProgramFolder() + L"\\logserver_client.exe") {}

BenchClients::~BenchClients() {
    // WaitAll leaves the handles open, so each is closed here, once.
    for (HANDLE process : processes_) {
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
            TerminateProcess(process, 9);
        CloseHandle(process);
    }
}

bool BenchClients::Start(const std::wstring& arguments) {
    HANDLE process = testenv::StartChild(program_, arguments);
    if (!process)
        return false;
    processes_.push_back(process);
    return true;
}

size_t BenchClients::WaitAll(DWORD timeoutMs) {
    DWORD start = GetTickCount();
    size_t succeeded = 0;
    for (HANDLE process : processes_) {
        // All processes share one deadline: with 1000 ms allowed and 300 gone, the next gets 700.
        // Past the deadline the wait is 0, which still counts those already ended.
        DWORD elapsed = GetTickCount() - start;
        if (WaitForSingleObject(process, elapsed < timeoutMs ? timeoutMs - elapsed : 0) != WAIT_OBJECT_0)
            continue;
        DWORD code = 1;
        GetExitCodeProcess(process, &code);
        succeeded += code == 0 ? 1 : 0;
    }
    return succeeded;
}

StartingGate::StartingGate(const std::wstring& name, LONG clients)
    : name_(name),
      go_(CreateEventW(nullptr, TRUE, FALSE, name.c_str())),
      ready_(CreateSemaphoreW(nullptr, 0, clients, (name + L".ready").c_str())) {}

StartingGate::~StartingGate() {
    CloseHandle(go_);
    CloseHandle(ready_);
}

bool StartingGate::WaitUntilAllReady(LONG clients, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (LONG i = 0; i < clients; ++i) {
        // The unsigned difference stays right when the tick count wraps.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs || WaitForSingleObject(ready_, timeoutMs - elapsed) != WAIT_OBJECT_0)
            return false;
    }
    return true;
}
