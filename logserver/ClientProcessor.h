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
    // True until a client has connected; the collector reads and changes it under its list lock.
    bool IsWaiting() const { return waiting_; }
    void MarkConnected() { waiting_ = false; }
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

    // A listener needs little stack (its buffers are a few kilobytes); reserving the default
    // megabyte for each of the listeners that may run would take a 32-bit process's address
    // space in a few hundred.
    static const SIZE_T kStackReservation = SIZE_T{256} * 1024;

    static DWORD WINAPI ThreadProc(void* record);

    int RunGuarded();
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
    bool waiting_;                 // no client has connected yet
};
