#include "WaitUntil.h"

namespace testenv {

namespace {

// Most conditions hold within a few milliseconds (a listener's successor making its instance, a
// line reaching the file); a fixed pause of `pollMs` would make every such wait cost a whole
// pause. The pauses start at 1 ms and double up to `pollMs`, so a long wait still asks rarely.
const DWORD kFirstPauseMs = 1;

} // namespace

bool WaitUntil(const std::function<bool()>& done, DWORD patienceMs, DWORD pollMs) {
    DWORD start = GetTickCount();
    DWORD pause = pollMs < kFirstPauseMs ? pollMs : kFirstPauseMs;
    for (;;) {
        if (done())
            return true;
        if (GetTickCount() - start >= patienceMs)
            return done();
        Sleep(pause);
        pause = pause * 2 > pollMs ? pollMs : pause * 2;
    }
}

} // namespace testenv
