#pragma once

#include <windows.h>

#include "OwnedHandle.h"

class IPipeDataDest;

// One listener: a thread that owns one instance of the log pipe, waits for a client on it and
// hands every message the client writes to its destination, the trace collector.
class ClientProcessor {
public:
    explicit ClientProcessor(IPipeDataDest* destination);
    virtual ~ClientProcessor();

    // Starts the listener thread; false when it could not be created.
    bool Launch();

    // Cancels the thread's blocking wait or read and sets its stop event, logging failures.
    void RequestStop();

    bool HasStopEvent() const { return stopEvent_.IsValid(); }
    // A handle of the thread that the caller owns, so that it can wait for the thread to end
    // after the record is gone. Invalid when there is no thread.
    OwnedHandle DuplicateThread() const;
    // True while the thread has not ended.
    bool IsRunning() const;

    // The thread's work; always 0.
    int Run();

private:
    ClientProcessor(const ClientProcessor&);
    ClientProcessor& operator=(const ClientProcessor&);

    static DWORD WINAPI ThreadProc(void* record);

    int RunGuarded();
    void StartSuccessor();
    bool WaitForClient(HANDLE pipe);
    void PauseAndRestart();
    void ReadUntilEnd(HANDLE pipe);
    bool StopRequested();

    DWORD threadId_;
    OwnedHandle thread_;
    OwnedHandle stopEvent_;
    IPipeDataDest* destination_;
    volatile LONG stopRequested_;  // set by RequestStop before the event
    bool successorStarted_;        // this listener has started the next one
};
