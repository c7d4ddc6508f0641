#include "WaitUntil.h"

#include <algorithm>

namespace testenv {

namespace {

// Most conditions hold within a few milliseconds (a listener's successor making its instance, a
// line reaching the file); a fixed pause of `pollMs` would make every such wait cost a whole
// pause. The pauses start at 1 ms and double up to `pollMs`, so a long wait still asks rarely.
const DWORD kFirstPauseMs = 1;

} // namespace

bool WaitUntil(const std::function<bool()>& done, DWORD patienceMs, DWORD pollMs) {
    DWORD start = GetTickCount();
    DWORD pause = std::min(kFirstPauseMs, pollMs);
    for (;;) {
        if (done())
            return true;
        if (GetTickCount() - start >= patienceMs)
            return done();
        Sleep(pause);
        pause = std::min(pause * 2, pollMs);
    }
}

} // namespace testenv
