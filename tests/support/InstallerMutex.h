#pragma once

#include <windows.h>

// The Windows Installer's execution mutex, held by the test as an installation in progress
// holds it. Wine's own msiexec was not seen to hold it, so a test that needs it held holds it
// itself.
namespace testenv {

class HeldInstallerMutex {
public:
    HeldInstallerMutex();  // made and taken by this thread
    ~HeldInstallerMutex();  // given back, when still held
    HeldInstallerMutex(const HeldInstallerMutex&) = delete;
    HeldInstallerMutex& operator=(const HeldInstallerMutex&) = delete;

    bool Held() const { return held_; }
    void Release();

private:
    HANDLE mutex_;
    bool held_;
};

} // namespace testenv
