#include "ServerStop.h"

#include "LogFile.h"
#include "TraceCollector.h"

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kStopping[] = L"LogServer: stopping the logsvr";

} // namespace

void StopServer(CTraceCollector& collector, bool started, DWORD listenerTimeoutMs) {
    if (started) {
        collector.StopAll();
        CLOGFile::Get(kLoggerName)->LogW(kStopping);
        collector.WaitForListeners(listenerTimeoutMs);
    }
    collector.WithoutReceiving(CLOGFile::Destroy);
}
