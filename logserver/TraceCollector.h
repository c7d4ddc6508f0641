#pragma once

#include <windows.h>

#include <list>

#include "Mutex.h"
#include "OwnedHandle.h"
#include "PipeDataDest.h"
#include "ServedPipe.h"

class ClientProcessor;

// Keeps one listener per connected client plus one waiting for the next, and passes the
// messages they receive, one at a time, to its data function. The listeners are capped: any
// local process may open the pipe and hold its connection, and each connection holds a thread.
// Whatever fails, a listener waits again for the next client as soon as one may: when a client
// leaves the capped server, and after a pause when a listener thread could not be started.
// Lock order: the list lock and the data lock are never held together; each may be held while
// the server's logger takes its own lock.
class CTraceCollector : public IPipeDataDest {
public:
    typedef int (*DataFunction)(const char* data, int length);
    // Waits `milliseconds` unless `stopEvent` is set first; true when the time ran out.
    typedef bool (*PauseFunction)(HANDLE stopEvent, DWORD milliseconds);
    // Asked before each listener thread is made; false refuses it as a failed CreateThread would.
    typedef bool (*LaunchGate)();

    // How many listeners may run at once: far above the kit's own clients (the launcher and
    // one or two cleanup tools), far below what a 32-bit process's address space holds.
    static const unsigned int kListenerCap = 256;

    // `pause` is how listeners and retries wait; tests give their own, and a smaller cap and a
    // gate that refuses some listener threads.
    explicit CTraceCollector(DataFunction dataFunction, PauseFunction pause = PauseUnlessStopped,
                             unsigned int cap = kListenerCap, LaunchGate gate = nullptr);
    static bool PauseUnlessStopped(HANDLE stopEvent, DWORD milliseconds);
    ~CTraceCollector() override;

    void ListenerConnected(ClientProcessor* record) override;
    void ListenerDone(ClientProcessor* record) override;
    void OnPipeData(const char* data, int length) override;
    void ListenerReady() override;
    bool PauseBeforeRetry(HANDLE stopEvent, DWORD milliseconds) override;

    // Chooses the pipe name of a run, starts its first listener and waits (bounded) until its
    // pipe instance exists, so that the launcher's first log line finds the pipe. The result is
    // also the running flag.
    bool Start();
    // Cancels and signals every listener and waits (bounded) until they have ended; no further
    // listener starts until the next Start. False when some are still running at the time-out.
    bool StopAll(DWORD listenerTimeoutMs);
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

    static DWORD WINAPI KeeperProc(void* collector);

    bool LaunchListener();
    bool KeepOneWaiting();
    void StartKeeper();
    void RunKeeper();
    void SignalAll();

    bool running_;
    std::list<ClientProcessor*> list_;
    qor::Mutex dataLock_;
    qor::Mutex listLock_;
    DataFunction dataFunction_;
    PauseFunction pause_;
    unsigned int cap_;
    LaunchGate gate_;
    ServedPipe pipe_;
    bool accepting_;   // guarded by the list lock
    bool capReached_;  // guarded by the list lock; the cap's line is logged once while it holds
    OwnedHandle instanceMade_;  // manual-reset; set when a listener has made its instance
    // The keeper: a thread that starts a waiting listener again, after a pause, when one could
    // not be started.
    OwnedHandle keeper_;
    OwnedHandle keeperStop_;     // manual-reset
    OwnedHandle listenerNeeded_; // auto-reset
};
