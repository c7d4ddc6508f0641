// Listeners whose pipe keeps failing, driven through a collector of the test's own whose pause
// before a retry does not wait: attempts are counted, not timed.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LogFile.h"
#include "LogPipe.h"
#include "OwnedHandle.h"
#include "ReceivedData.h"
#include "ServedPipe.h"
#include "ServerTestKit.h"
#include "TestEnvironment.h"
#include "TraceCollector.h"
#include "WaitUntil.h"

using namespace servertest;
using testenv::WaitUntil;

namespace {

const wchar_t kStem[] = L"QuillmarkBackOff";
const char kFirstFailure[] = "LogServer: Failed to create pipe - errCode = 0xe7";
const DWORD kPatienceMs = 60000;

// The pauses the listeners ask for. From the `blockAt`th on, a pause waits until the test
// releases it (the retry then goes ahead) or the stop event is set (the listener ends).
struct Pauses {
    CRITICAL_SECTION lock;
    std::vector<DWORD> asked;
    size_t blockAt;
    OwnedHandle reached;  // manual-reset: a pause has blocked
    OwnedHandle release;  // auto-reset: lets one blocked pause go on

    Pauses()
        : blockAt(0), reached(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          release(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        InitializeCriticalSection(&lock);
    }
    void Reset(size_t blockAtPause) {
        EnterCriticalSection(&lock);
        asked.clear();
        blockAt = blockAtPause;
        LeaveCriticalSection(&lock);
        ResetEvent(reached.Get());
        ResetEvent(release.Get());
    }
    std::vector<DWORD> Asked() {
        EnterCriticalSection(&lock);
        std::vector<DWORD> copy = asked;
        LeaveCriticalSection(&lock);
        return copy;
    }
};

Pauses g_pauses;

bool CountingPause(HANDLE stopEvent, DWORD milliseconds) {
    EnterCriticalSection(&g_pauses.lock);
    g_pauses.asked.push_back(milliseconds);
    bool block = g_pauses.asked.size() >= g_pauses.blockAt;
    LeaveCriticalSection(&g_pauses.lock);
    if (!block)
        return true;
    SetEvent(g_pauses.reached.Get());
    HANDLE ends[] = {g_pauses.release.Get(), stopEvent};
    return WaitForMultipleObjects(2, ends, FALSE, INFINITE) == WAIT_OBJECT_0;
}

// Every name the server could serve is taken by another process, as far as the server can tell:
// each instance it tries to make is refused, until the test lets go.
volatile LONG g_namesTaken = 0;

DWORD RefuseWhileTaken(const wchar_t*) { return g_namesTaken ? ERROR_PIPE_BUSY : ERROR_SUCCESS; }

size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

} // namespace

// Every name the server could serve is held by another owner, so each attempt to make a pipe
// instance fails. The first failure is logged as it happens, the others only as a count when the
// run of failures ends (the name comes free and a client connects, or the server stops); the
// pauses between attempts double from one second up to a bound.
TEST(ListenerBackOff, FailuresThatStayAreRetriedWithGrowingPausesAndLoggedOnce) {
    struct Case {
        const char* what;
        bool nameComesFree;
    } cases[] = {
        {"the name comes free", true},
        {"the server stops", false},
    };
    const size_t kFailures = 9;
    const std::vector<DWORD> kPauses = {1000, 2000, 4000, 8000, 16000, 32000, 32000, 32000, 32000};
    const std::string kCount = "LogServer: Failed to create pipe " + std::to_string(kFailures) + " times in a row";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigKey config;
        config.Remove(L"LogLevel");
        LogFiles files(kStem);
        g_pauses.Reset(kFailures);
        InterlockedExchange(&g_namesTaken, 1);
        ServedPipe::SetCreationRefusalForTests(RefuseWhileTaken);
        ASSERT_TRUE(CLOGFile::Get(kStem)->IsOpen());
        {
            CTraceCollector collector(WriteReceived, CountingPause);
            ASSERT_TRUE(collector.Start());
            EXPECT_EQ(WaitForSingleObject(g_pauses.reached.Get(), kPatienceMs), WAIT_OBJECT_0);
            if (c.nameComesFree) {
                InterlockedExchange(&g_namesTaken, 0);
                SetEvent(g_pauses.release.Get());
                Client client(L"log 1 5");
                EXPECT_EQ(client.Wait(kPatienceMs), 0u) << "the client did not find the server";
                EXPECT_TRUE(WaitUntil([&] { return files.Count(kClientGone) == 1; }, kPatienceMs));
            }
            EXPECT_TRUE(collector.StopAll(kPatienceMs));
        }
        CLOGFile::Destroy();
        ServedPipe::SetCreationRefusalForTests(nullptr);

        std::vector<std::string> lines = files.Lines();
        EXPECT_EQ(CountLines(lines, kFirstFailure), 1u);
        EXPECT_EQ(CountLines(lines, kCount), 1u);
        EXPECT_EQ(g_pauses.Asked(), kPauses);
        if (c.nameComesFree) {
            auto count = std::find(lines.begin(), lines.end(), kCount);
            auto hello = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
                return line.find(" : client 1 hello [L=5]") != std::string::npos;
            });
            EXPECT_TRUE(count < hello) << "the count is logged when a client connects again";
            EXPECT_NE(hello, lines.end());
        }
    }
}
