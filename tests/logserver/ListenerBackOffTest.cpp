// Listeners whose pipe keeps failing, driven through a collector of the test's own whose pause
// before a retry does not wait: attempts are counted, not timed. And a listener whose wait for a
// client is preceded by a client that came and went, which is no failure.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ClientProcessor.h"
#include "LogFile.h"
#include "LogPipe.h"
#include "OwnedHandle.h"
#include "PipeDataDest.h"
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

namespace {

const char kComeAndGoFailure[] = "LogServer: Failed to create pipe - errCode = 0xe8";
const char kHello[] = "hello after a visit";

volatile LONG g_instancesMade = 0;

DWORD CountInstances(const wchar_t*) {
    InterlockedIncrement(&g_instancesMade);
    return ERROR_SUCCESS;
}

// What one listener reports, for a listener driven without a collector. Once the listener has
// made its instance and before it waits on it, a client opens the pipe and closes it again: the
// listener's wait then begins after the client came and went (ConnectNamedPipe answers
// ERROR_NO_DATA), whatever the timing of the threads.
class VisitedListener : public IPipeDataDest {
public:
    VisitedListener()
        : visits_(0), visitConnected_(false), pauses_(0), visited_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          received_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    void ListenerConnected(ClientProcessor*) override {}
    void ListenerDone(ClientProcessor*) override {}
    void ListenerReady() override {
        if (visits_++ > 0)
            return;
        HANDLE pipe = CreateFileW(testenv::kPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        visitConnected_ = pipe != INVALID_HANDLE_VALUE;
        if (visitConnected_)
            CloseHandle(pipe);
        SetEvent(visited_.Get());
    }
    // A failure of the listener ends it at once: nothing waits for a pause here.
    bool PauseBeforeRetry(HANDLE, DWORD) override {
        ++pauses_;
        return false;
    }
    void OnPipeData(const char* data, int length) override {
        receivedText_.assign(data, static_cast<size_t>(length));
        SetEvent(received_.Get());
    }

    bool VisitConnected() const { return visitConnected_; }
    int Pauses() const { return pauses_; }
    HANDLE Visited() const { return visited_.Get(); }
    HANDLE Received() const { return received_.Get(); }
    const std::string& ReceivedText() const { return receivedText_; }

private:
    int visits_;
    bool visitConnected_;
    int pauses_;
    OwnedHandle visited_;
    OwnedHandle received_;
    std::string receivedText_;
};

} // namespace

// A client that came and went before the listener began to wait is no failure of the pipe: the
// listener frees its instance and waits on it again at once, without a pause, a failure line or
// a new instance, and the next client is served on it.
TEST(ListenerBackOff, AClientThatCameAndWentBeforeTheWaitIsNoFailure) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    LogFiles files(kStem);
    ASSERT_TRUE(CLOGFile::Get(kStem)->IsOpen());
    InterlockedExchange(&g_instancesMade, 0);
    ServedPipe::SetCreationRefusalForTests(CountInstances);
    ServedPipe pipe;
    VisitedListener destination;
    ClientProcessor listener(&destination, &pipe);
    ASSERT_TRUE(listener.Launch());
    OwnedHandle thread = listener.DuplicateThread();

    bool visited = WaitForSingleObject(destination.Visited(), kPatienceMs) == WAIT_OBJECT_0;
    if (visited) {
        PipeClient client;  // waits until it finds an instance
        client.Write(kHello);
    }
    bool ended = WaitForSingleObject(thread.Get(), kPatienceMs) == WAIT_OBJECT_0;
    if (!ended) {
        listener.RequestStop();
        WaitForSingleObject(thread.Get(), kPatienceMs);
    }
    ServedPipe::SetCreationRefusalForTests(nullptr);
    CLOGFile::Destroy();

    EXPECT_TRUE(destination.VisitConnected()) << "the visit found no instance: the listener's wait was not preceded";
    ASSERT_TRUE(visited) << "the listener made no instance";
    EXPECT_TRUE(ended) << "the listener did not end with its client";
    EXPECT_EQ(WaitForSingleObject(destination.Received(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(destination.ReceivedText(), kHello);
    EXPECT_EQ(destination.Pauses(), 0);
    EXPECT_EQ(g_instancesMade, 1) << "the listener made a new instance instead of waiting on its own again";
    std::vector<std::string> lines = files.Lines();
    EXPECT_EQ(CountLines(lines, kComeAndGoFailure), 0u);
    EXPECT_EQ(CountLines(lines, kClientGone), 1u) << "the client after the visit was not served to its end";
}
