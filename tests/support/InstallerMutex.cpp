#include "InstallerMutex.h"

namespace testenv {

namespace {

const wchar_t kExecuteMutex[] = L"Global\\_MSIExecute";

} // namespace

HeldInstallerMutex::HeldInstallerMutex() : mutex_(CreateMutexW(nullptr, TRUE, kExecuteMutex)), held_(false) {
    // A mutex made before by another process is not owned by the creation: take it.
    if (mutex_ && GetLastError() == ERROR_ALREADY_EXISTS)
        held_ = WaitForSingleObject(mutex_, 0) == WAIT_OBJECT_0;
    else
        held_ = mutex_ != nullptr;
}

HeldInstallerMutex::~HeldInstallerMutex() {
    Release();
    if (mutex_)
        CloseHandle(mutex_);
}

void HeldInstallerMutex::Release() {
    if (held_)
        ReleaseMutex(mutex_);
    held_ = false;
}

} // namespace testenv
