#include "LogPipe.h"

#include "WaitUntil.h"

namespace testenv {

const wchar_t kPipeName[] = L"\\\\.\\pipe\\HESK_Tavi_IP1";

namespace {

// WaitNamedPipeW returns at once when no instance exists; this long it waits for a busy one.
const DWORD kInstanceWaitMs = 100;

} // namespace

bool WaitForPipe(DWORD patienceMs) {
    return WaitUntil([] { return WaitNamedPipeW(kPipeName, kInstanceWaitMs) != FALSE; }, patienceMs);
}

} // namespace testenv
