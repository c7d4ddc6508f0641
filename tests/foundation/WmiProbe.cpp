#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "StandInLocator.h"
#include "Wmi.h"

// Asks IsOs64Bit once, with the time limit given in milliseconds, and prints the answer; then
// returns from main while a worker that got no answer may still wait. With "late" it first lets
// the stand-in locator answer and waits until the late worker has let go of it.
//     wmi_probe <time limit ms> [late]
// Exit codes: 0 done, 2 usage, 3 the late worker did not let go of the locator.

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return 2;
    qor::SetWmiTimeLimitForTests(wcstoul(argv[1], nullptr, 10));
    bool late = argc > 2 && wcscmp(argv[2], L"late") == 0;
    // Made before the question, so that a release the worker sees cannot be missed.
    HANDLE released = CreateEventW(nullptr, TRUE, FALSE, standin::kReleasedEvent);
    HANDLE answer = CreateEventW(nullptr, TRUE, FALSE, standin::kAnswerEvent);

    bool is64 = qor::IsOs64Bit();
    std::printf("architecture: %s\n", is64 ? "64-bit" : "32-bit");
    if (late) {
        SetEvent(answer);
        if (WaitForSingleObject(released, 60000) != WAIT_OBJECT_0) {
            std::printf("late answer: the locator was not released\n");
            return 3;
        }
        std::printf("late answer: the locator was released\n");
    }
    std::fflush(stdout);
    return 0;
}
