#include "WaitUntil.h"

namespace testenv {

bool WaitUntil(const std::function<bool()>& done, DWORD patienceMs, DWORD pollMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (done())
            return true;
        if (GetTickCount() - start >= patienceMs)
            return done();
        Sleep(pollMs);
    }
}

} // namespace testenv
