#include "TraceCollector.h"

#include <memory>
#include <vector>

#include "ClientProcessor.h"
#include "LogFile.h"
#include "LogScope.h"
#include "OwnedHandle.h"
#include "RetryPause.h"

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kStopScope[] = L"LogServer: Stop";
const wchar_t kNotRunning[] = L"LogServer: Server not running";
const wchar_t kCapReached[] = L"LogServer: Listener limit reached - new clients wait until a client leaves";

// How long Start waits for the first pipe instance; a listener thread normally makes it at once.
const DWORD kFirstInstanceTimeoutMs = 5000;

// How often a listener that is still blocked after StopAll is cancelled again.
const DWORD kRecancelIntervalMs = 50;

const SIZE_T kKeeperStackReservation = SIZE_T{64} * 1024;

} // namespace

CTraceCollector::CTraceCollector(DataFunction dataFunction, PauseFunction pause, unsigned int cap, LaunchGate gate)
    : running_(false),
      dataFunction_(dataFunction),
      pause_(pause),
      cap_(cap > 0 ? cap : 1),
      gate_(gate),
      accepting_(false),
      capReached_(false),
      instanceMade_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      keeperStop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      listenerNeeded_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

// Listener threads still running are neither stopped nor waited for: this runs when the
// library is unloaded, normally at process end.
CTraceCollector::~CTraceCollector() {
    qor::AutoLock hold(&listLock_);
    for (ClientProcessor* record : list_)
        delete record;
    list_.clear();
}

// Under the list lock. A record whose thread cannot be made leaves the list at once.
bool CTraceCollector::LaunchListener() {
    std::unique_ptr<ClientProcessor> record(new ClientProcessor(this, &pipe_));
    // The record is in the list before its thread runs, so the thread cannot remove it early.
    list_.push_back(record.get());
    if ((!gate_ || gate_()) && record->Launch()) {
        (void)record.release();  // the list holds it now; the listener frees it when it ends
        return true;
    }
    list_.pop_back();
    return false;
}

// Under the list lock. Makes sure that a listener waits for the next client, unless the server
// stops or the cap is reached; then the next client to leave makes room. False when a listener
// is needed and could not be started.
bool CTraceCollector::KeepOneWaiting() {
    if (!accepting_)
        return true;
    for (ClientProcessor* record : list_)
        if (record->IsWaiting())
            return true;
    if (list_.size() >= cap_) {
        if (!capReached_)
            CLOGFile::Get(kLoggerName)->LogW(kCapReached);
        capReached_ = true;
        return true;
    }
    bool launched = false;
    try {
        launched = LaunchListener();
    } catch (...) {
        // No memory for the record: as a thread that cannot be made.
    }
    if (launched)
        capReached_ = false;
    return launched;
}

void CTraceCollector::ListenerConnected(ClientProcessor* record) {
    qor::AutoLock hold(&listLock_);
    record->MarkConnected();
    if (!KeepOneWaiting())
        SetEvent(listenerNeeded_.Get());
}

// A listener that ends before any client came was the waiting one and ended by a fault (an
// exception, say): its successor comes after the keeper's pause, so that a fault that repeats
// does not spin. Any other listener's end may make room under the cap at once.
void CTraceCollector::ListenerDone(ClientProcessor* record) {
    {
        qor::AutoLock hold(&listLock_);
        list_.remove(record);
        if (record->IsWaiting() || !KeepOneWaiting())
            SetEvent(listenerNeeded_.Get());
    }
    delete record;
}

void CTraceCollector::OnPipeData(const char* data, int length) {
    qor::AutoLock hold(&dataLock_);
    if (dataFunction_)
        dataFunction_(data, length);
}

bool CTraceCollector::Start() {
    running_ = false;
    ResetEvent(instanceMade_.Get());
    pipe_.Choose();
    {
        qor::AutoLock hold(&listLock_);
        accepting_ = true;
        capReached_ = false;
        try {
            running_ = LaunchListener();
        } catch (...) {
            running_ = false;
        }
        if (!running_)
            accepting_ = false;
    }
    if (!running_)
        return false;
    StartKeeper();
    WaitForSingleObject(instanceMade_.Get(), kFirstInstanceTimeoutMs);
    return true;
}

// Without a keeper (no thread could be made for it) a listener is still started whenever a
// client leaves; only the retry after a failed start is lost.
void CTraceCollector::StartKeeper() {
    ResetEvent(keeperStop_.Get());
    ResetEvent(listenerNeeded_.Get());
    keeper_.Reset(CreateThread(nullptr, kKeeperStackReservation, KeeperProc, this, STACK_SIZE_PARAM_IS_A_RESERVATION,
                               nullptr));
}

DWORD WINAPI CTraceCollector::KeeperProc(void* collector) {
    static_cast<CTraceCollector*>(collector)->RunKeeper();
    return 0;
}

// Each time a listener could not be started, tries again after growing pauses until one waits
// (or none is needed), and ends when the server stops.
void CTraceCollector::RunKeeper() {
    HANDLE events[] = {keeperStop_.Get(), listenerNeeded_.Get()};
    while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        for (unsigned int failures = 1;; ++failures) {
            if (!pause_(keeperStop_.Get(), RetryPause(failures)))
                return;
            qor::AutoLock hold(&listLock_);
            if (KeepOneWaiting())
                break;
        }
    }
}

void CTraceCollector::ListenerReady() { SetEvent(instanceMade_.Get()); }

bool CTraceCollector::PauseBeforeRetry(HANDLE stopEvent, DWORD milliseconds) { return pause_(stopEvent, milliseconds); }

bool CTraceCollector::PauseUnlessStopped(HANDLE stopEvent, DWORD milliseconds) {
    return WaitForSingleObject(stopEvent, milliseconds) == WAIT_TIMEOUT;
}

// The wait is inside the stop's scope so that what the listeners log on their way out comes
// before the server's last lines, not after them.
bool CTraceCollector::StopAll(DWORD listenerTimeoutMs) {
    CLogScope scope(kStopScope);
    {
        qor::AutoLock hold(&listLock_);
        // A listener that connects from now on must not start a successor nobody would stop.
        accepting_ = false;
        SetEvent(keeperStop_.Get());
        if (!running_)
            CLOGFile::Get(kLoggerName)->LogW(kNotRunning);
        else
            SignalAll();
    }
    return WaitForListeners(listenerTimeoutMs);
}

void CTraceCollector::SignalAll() {
    for (ClientProcessor* record : list_)
        if (record->HasStopEvent())
            record->RequestStop();
}

bool CTraceCollector::WaitForListeners(DWORD timeoutMs) {
    std::vector<OwnedHandle> threads;
    {
        qor::AutoLock hold(&listLock_);
        for (ClientProcessor* record : list_) {
            OwnedHandle thread = record->DuplicateThread();
            if (thread.IsValid())
                threads.push_back(std::move(thread));
        }
    }
    HANDLE keeper = nullptr;
    if (keeper_.IsValid() && DuplicateHandle(GetCurrentProcess(), keeper_.Get(), GetCurrentProcess(), &keeper, 0,
                                             FALSE, DUPLICATE_SAME_ACCESS))
        threads.push_back(OwnedHandle(keeper));
    DWORD start = GetTickCount();
    for (const OwnedHandle& thread : threads) {
        for (;;) {
            DWORD elapsed = GetTickCount() - start;
            if (elapsed >= timeoutMs)
                return false;
            DWORD slice = timeoutMs - elapsed < kRecancelIntervalMs ? timeoutMs - elapsed : kRecancelIntervalMs;
            if (WaitForSingleObject(thread.Get(), slice) != WAIT_TIMEOUT)
                break;
            // It was between two blocking calls when StopAll cancelled it.
            CancelSynchronousIo(thread.Get());
        }
    }
    return true;
}

unsigned int CTraceCollector::RunningListeners() {
    qor::AutoLock hold(&listLock_);
    unsigned int running = 0;
    for (ClientProcessor* record : list_)
        running += record->IsRunning() ? 1 : 0;
    return running;
}

void CTraceCollector::WithoutReceiving(void (*action)()) {
    qor::AutoLock hold(&dataLock_);
    action();
}
