#pragma once

#include <windows.h>

// The process and thread handles CreateProcessW hands out, closed when the owner goes.
class ProcessHandles {
public:
    ProcessHandles() : info_() {}
    ~ProcessHandles() {
        CloseThread();
        if (info_.hProcess)
            CloseHandle(info_.hProcess);
    }
    PROCESS_INFORMATION* Get() { return &info_; }
    HANDLE Process() const { return info_.hProcess; }
    void CloseThread() {
        if (info_.hThread)
            CloseHandle(info_.hThread);
        info_.hThread = nullptr;
    }

private:
    ProcessHandles(const ProcessHandles&);
    ProcessHandles& operator=(const ProcessHandles&);
    PROCESS_INFORMATION info_;
};
