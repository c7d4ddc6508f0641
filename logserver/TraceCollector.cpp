#include "TraceCollector.h"

#include <memory>
#include <vector>

#include "ClientProcessor.h"
#include "LogFile.h"
#include "LogScope.h"
#include "OwnedHandle.h"

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kStopScope[] = L"LogServer: Stop";
const wchar_t kNotRunning[] = L"LogServer: Server not running";

// How long Start waits for the first pipe instance; a listener thread normally makes it at once.
const DWORD kFirstInstanceTimeoutMs = 5000;

// How often a listener that is still blocked after StopAll is cancelled again.
const DWORD kRecancelIntervalMs = 50;

} // namespace

CTraceCollector::CTraceCollector(DataFunction dataFunction, PauseFunction pause)
    : running_(false),
      dataFunction_(dataFunction),
      pause_(pause),
      accepting_(false),
      instanceMade_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// Listener threads still running are neither stopped nor waited for: this runs when the
// library is unloaded, normally at process end.
CTraceCollector::~CTraceCollector() {
    qor::AutoLock hold(&listLock_);
    for (ClientProcessor* record : list_)
        delete record;
    list_.clear();
}

bool CTraceCollector::StartListener() {
    std::unique_ptr<ClientProcessor> record(new ClientProcessor(this, &pipe_));
    qor::AutoLock hold(&listLock_);
    if (!accepting_)
        return false;
    // The record is in the list before its thread runs, so the thread cannot remove it early.
    list_.push_back(record.get());
    return record.release()->Launch();
}

void CTraceCollector::ListenerDone(ClientProcessor* record) {
    {
        qor::AutoLock hold(&listLock_);
        list_.remove(record);
    }
    delete record;
}

void CTraceCollector::OnPipeData(const char* data, int length) {
    qor::AutoLock hold(&dataLock_);
    if (dataFunction_)
        dataFunction_(data, length);
}

bool CTraceCollector::Start() {
    {
        qor::AutoLock hold(&listLock_);
        accepting_ = true;
    }
    running_ = false;
    ResetEvent(instanceMade_.Get());
    pipe_.Choose();
    running_ = StartListener();
    if (running_)
        WaitForSingleObject(instanceMade_.Get(), kFirstInstanceTimeoutMs);
    return running_;
}

void CTraceCollector::ListenerReady() { SetEvent(instanceMade_.Get()); }

bool CTraceCollector::PauseBeforeRetry(HANDLE stopEvent, DWORD milliseconds) { return pause_(stopEvent, milliseconds); }

bool CTraceCollector::PauseUnlessStopped(HANDLE stopEvent, DWORD milliseconds) {
    return WaitForSingleObject(stopEvent, milliseconds) == WAIT_TIMEOUT;
}

void CTraceCollector::StopAll() {
    qor::AutoLock hold(&listLock_);
    // A listener that connects from now on must not start a successor nobody would stop.
    accepting_ = false;
    CLogScope scope(kStopScope);
    if (!running_)
        CLOGFile::Get(kLoggerName)->LogW(kNotRunning);
    else
        SignalAll();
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
