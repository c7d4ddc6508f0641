// The library's exports: start and stop of the log server.
#include "Quillmark.h"

#include "KitNames.h"
#include "LogFile.h"
#include "ReceivedData.h"
#include "RegKey.h"
#include "ServerStop.h"
#include "TraceCollector.h"

#include <wchar.h>

namespace {

const wchar_t kEnableValue[] = L"LogEnable";
const int kLoggerVersion = 3;

// A listener that is writing when the server stops finishes its message first; one stuck
// longer than this is not waited for.
const DWORD kListenerEndTimeoutMs = 5000;

bool g_started = false;
CTraceCollector g_collector(WriteReceived);  // NOLINT(cert-err58-cpp): its constructor only makes events and keeps its arguments

// Opening the key also creates it, so that the setting can be found and changed.
bool IsEnabledInRegistry() {
    DWORD enabled = 0;
    qor::RegKey key;
    if (key.Create(HKEY_CURRENT_USER, kUserConfigurationKey, nullptr) == ERROR_SUCCESS) {
        key.QueryDword(kEnableValue, enabled);
        key.Close();
    }
    return enabled != 0;
}

} // namespace

extern "C" void __cdecl StartLogger(const wchar_t* name, int force) {
    if (!force && !IsEnabledInRegistry()) {
        g_started = false;
        return;
    }
    // The logger exists before the first listener thread can log.
    CLOGFile::Get(name);
    g_started = g_collector.Start();
}

extern "C" void __cdecl StopLogger() { StopServer(g_collector, g_started, kListenerEndTimeoutMs); }

extern "C" int __cdecl GetLoggerFile(wchar_t* path, int capacity) {
    if (!path || capacity <= 0)
        return 0;
    path[0] = L'\0';
    // Only a running server's own logger: a stopped server has none, and asking for one would
    // make a new file.
    if (!g_started || !CLOGFile::OwnFilePath(path, static_cast<size_t>(capacity)))
        return 0;
    return static_cast<int>(wcslen(path));
}

extern "C" int __cdecl GetLoggerVer() { return kLoggerVersion; }
