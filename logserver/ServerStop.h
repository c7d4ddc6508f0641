#pragma once

#include <windows.h>

class CTraceCollector;

// The stop of the log server: cancels and signals the collector's listeners (when the server
// was started), logs the stop, waits up to `listenerTimeoutMs` for the listeners to end and
// closes the server's logger. While a listener still runs after the wait, the logger is left
// open until the process ends, and a line says so.
void StopServer(CTraceCollector& collector, bool started, DWORD listenerTimeoutMs);
