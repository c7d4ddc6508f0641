#include "ServerStop.h"

#include "LogFile.h"
#include "TraceCollector.h"

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kStopping[] = L"LogServer: stopping the logsvr";
const wchar_t kLeftOpen[] = L"LogServer: %u listeners still running after the stop - log left open until the process ends";

} // namespace

void StopServer(CTraceCollector& collector, bool started, DWORD listenerTimeoutMs) {
    if (started) {
        collector.StopAll(listenerTimeoutMs);
        CLOGFile::Get(kLoggerName)->LogW(kStopping);
        // A listener still running may be inside a call of the logger at any moment: the logger
        // must outlive it, so it stays until the process ends.
        unsigned int running = collector.RunningListeners();
        if (running > 0) {
            CLOGFile::Get(kLoggerName)->LogW(kLeftOpen, running);
            return;
        }
    }
    collector.WithoutReceiving(CLOGFile::Destroy);
}
