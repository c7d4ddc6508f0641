#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The reference for the log server's throughput: the same pipe and the same threads (one per
// connected client plus one waiting), but each thread only reads a message and appends it with
// CR LF to one shared file; no logger, no stop checks. The one lock keeps lines whole: Wine's
// appends from several threads to one handle are not atomic.
class BareRelay {
public:
    BareRelay(const std::wstring& pipeName, const std::wstring& filePath);
    ~BareRelay();  // cancels every thread and waits for it

    bool Start();

private:
    BareRelay(const BareRelay&);
    BareRelay& operator=(const BareRelay&);

    static DWORD WINAPI ThreadProc(void* self);
    void Serve();
    bool StartThread();

    std::wstring pipeName_;
    HANDLE file_;
    CRITICAL_SECTION threadsLock_;
    CRITICAL_SECTION fileLock_;
    std::vector<HANDLE> threads_;
    volatile LONG stopping_;
};
