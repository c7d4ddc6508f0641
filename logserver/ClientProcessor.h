#pragma once

#include <windows.h>

#include "OwnedHandle.h"

class IPipeDataDest;
class ServedPipe;

// One listener: a thread that owns one instance of the log pipe, waits for a client on it and
// hands every message the client writes to its destination, the trace collector. When no instance
// can be made, or the wait for a client fails, it tries again after a pause that doubles with
// every failure in a row, up to a bound.
class ClientProcessor {
public:
    ClientProcessor(IPipeDataDest* destination, ServedPipe* pipe);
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

    enum WaitResult { kClientConnected, kWaitCancelled, kWaitFailed };

    static DWORD WINAPI ThreadProc(void* record);

    int RunGuarded();
    void StartSuccessor();
    WaitResult ServeNextClient(unsigned int failures, DWORD& error);
    WaitResult WaitForClient(HANDLE pipe, DWORD& error);
    bool PauseAfterFailure(unsigned int failures);
    void ReadUntilEnd(HANDLE pipe);
    bool StopRequested();

    DWORD threadId_;
    OwnedHandle thread_;
    OwnedHandle stopEvent_;
    IPipeDataDest* destination_;
    ServedPipe* pipe_;
    volatile LONG stopRequested_;  // set by RequestStop before the event
    bool successorStarted_;        // this listener has started the next one
};
