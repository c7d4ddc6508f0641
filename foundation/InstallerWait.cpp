#include "InstallerWait.h"

#include <windows.h>

#include "LogFile.h"
#include "OwnedHandle.h"

namespace qor {

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kExecuteMutex[] = L"Global\\_MSIExecute";
const wchar_t kWaitingLine[] = L"Windows Installer: an installation is in progress - waiting up to %d s";
const wchar_t kFreeLine[] = L"Windows Installer: free after %d s";
const wchar_t kPreviewBusyLine[] = L"Preview: an installation is in progress now - a real run would wait up to %d s";
const wchar_t kNotGivenBackLine[] = L"Windows Installer: its mutex could not be given back - errCode = %#x";

const int kDefaultLimitSeconds = 600;
const DWORD kMillisecondsPerSecond = 1000;

int g_limitSeconds = kDefaultLimitSeconds;

// Taking the mutex is the only way to see that it is free; it is given back at once, so that
// the installation that waits for it meanwhile goes on. An abandoned mutex is free: its owner
// has gone.
bool TakenAndGivenBack(HANDLE mutex, DWORD timeoutMs) {
    DWORD result = WaitForSingleObject(mutex, timeoutMs);
    if (result == WAIT_TIMEOUT)
        return false;
    if ((result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) && !ReleaseMutex(mutex))
        CLOGFile::Get(kLoggerName)->LogW(kNotGivenBackLine, GetLastError());
    return true;  // a failed wait cannot tell: the kit goes on, as without the mutex
}

// Null when there is no installation running that made the mutex, or it cannot be opened:
// either counts as free. Giving the mutex back needs MUTEX_MODIFY_STATE besides SYNCHRONIZE: a
// handle without it could take the mutex and never give it back, which would hold up every
// installation of the machine, the kit's own among them, so without it the kit does not wait.
HANDLE OpenExecuteMutex() { return OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kExecuteMutex); }

} // namespace

bool WaitUntilInstallerFree(const wchar_t* stillBusyLine) {
    OwnedHandle mutex(OpenExecuteMutex());
    if (!mutex.IsValid() || TakenAndGivenBack(mutex.Get(), 0))
        return true;
    CLOGFile* log = CLOGFile::Get(kLoggerName);
    log->LogW(kWaitingLine, g_limitSeconds);
    ULONGLONG start = GetTickCount64();
    if (!TakenAndGivenBack(mutex.Get(), static_cast<DWORD>(g_limitSeconds) * kMillisecondsPerSecond)) {
        log->LogW(stillBusyLine, g_limitSeconds);
        return false;
    }
    log->LogW(kFreeLine, static_cast<int>((GetTickCount64() - start) / kMillisecondsPerSecond));
    return true;
}

void PreviewInstallerWait() {
    OwnedHandle mutex(OpenExecuteMutex());
    if (mutex.IsValid() && !TakenAndGivenBack(mutex.Get(), 0))
        CLOGFile::Get(kLoggerName)->LogW(kPreviewBusyLine, g_limitSeconds);
}

void SetInstallerWaitLimitForTests(int seconds) { g_limitSeconds = seconds; }

} // namespace qor
