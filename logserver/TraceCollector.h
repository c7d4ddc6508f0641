#pragma once

#include <windows.h>

#include <list>

#include "Mutex.h"
#include "OwnedHandle.h"
#include "PipeDataDest.h"
#include "ServedPipe.h"

class ClientProcessor;

// Keeps one listener per connected client plus one waiting for the next, and passes the
// messages they receive, one at a time, to its data function.
// Lock order: the list lock and the data lock are never held together; each may be held while
// the server's logger takes its own lock.
class CTraceCollector : public IPipeDataDest {
public:
    typedef int (*DataFunction)(const char* data, int length);
    // Waits `milliseconds` unless `stopEvent` is set first; true when the time ran out.
    typedef bool (*PauseFunction)(HANDLE stopEvent, DWORD milliseconds);

    // `pause` is how listeners wait before they retry a failed pipe; tests give their own.
    explicit CTraceCollector(DataFunction dataFunction, PauseFunction pause = PauseUnlessStopped);
    static bool PauseUnlessStopped(HANDLE stopEvent, DWORD milliseconds);
    virtual ~CTraceCollector();

    bool StartListener();
    void ListenerDone(ClientProcessor* record);
    void OnPipeData(const char* data, int length);
    void ListenerReady();
    bool PauseBeforeRetry(HANDLE stopEvent, DWORD milliseconds);

    // Chooses the pipe name of a run, starts its first listener and waits (bounded) until its
    // pipe instance exists, so that the launcher's first log line finds the pipe. The result is
    // also the running flag.
    bool Start();
    // Cancels and signals every listener; no further listener starts until the next Start.
    void StopAll();
    // Waits until the listeners that StopAll signalled have ended, cancelling again any that
    // entered a blocking call after StopAll. False when some are still running at the time-out.
    bool WaitForListeners(DWORD timeoutMs);
    // How many listener threads have not ended.
    unsigned int RunningListeners();
    // Runs `action` while no received message is being written.
    void WithoutReceiving(void (*action)());

private:
    CTraceCollector(const CTraceCollector&);
    CTraceCollector& operator=(const CTraceCollector&);

    void SignalAll();

    bool running_;
    std::list<ClientProcessor*> list_;
    qor::Mutex dataLock_;
    qor::Mutex listLock_;
    DataFunction dataFunction_;
    PauseFunction pause_;
    ServedPipe pipe_;
    bool accepting_;  // guarded by the list lock
    OwnedHandle instanceMade_;  // manual-reset; set when a listener has made its instance
};
