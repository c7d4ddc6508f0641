// The trace collector built around data functions of the test's own: a listener that stays
// inside a call past the stop's wait, and one that fails with an exception. The server's logger
// here is this program's own (the server profile), and the clients are real pipe clients.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <stdio.h>
#include <string>
#include <thread>
#include <vector>

#include "LogFile.h"
#include "ReceivedData.h"
#include "ServerLines.h"
#include "ServerStop.h"
#include "ServerTestKit.h"
#include "TraceCollector.h"
#include "WaitUntil.h"

using namespace servertest;
using testenv::kStopEventSeen;
using testenv::WaitUntil;

namespace {

const DWORD kPatienceMs = 30000;
const DWORD kShortStopWaitMs = 1000;
const char kStillRunning[] = "LogServer: %u listeners still running after the stop - log left open until the process ends";
const char kListenerException[] = "LogServer: Listener ended by an exception - client dropped";
const char kThrowMessage[] = "throw";

// A data function is a plain function: what the test controls it through lives here.
HANDLE g_dataEntered = nullptr;
HANDLE g_dataRelease = nullptr;

int BlockingData(const char* data, int length) {
    SetEvent(g_dataEntered);
    WaitForSingleObject(g_dataRelease, INFINITE);
    return WriteReceived(data, length);
}

int ThrowingData(const char* data, int length) {
    if (std::string(data, static_cast<size_t>(length)) == kThrowMessage)
        throw std::runtime_error("the data function failed");
    return WriteReceived(data, length);
}

class Event {
public:
    explicit Event(HANDLE* global) : global_(global) { *global_ = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Event() {
        CloseHandle(*global_);
        *global_ = nullptr;
    }

private:
    Event(const Event&);
    Event& operator=(const Event&);
    HANDLE* global_;
};

// The server's logger of one test, under its own stem; destroyed when the test ends, before
// its file is removed.
class ServerLogger {
public:
    explicit ServerLogger(const wchar_t* stem) : files_(stem) {
        CLOGFile::Destroy();
        CLOGFile::Get(stem);
    }
    ~ServerLogger() { CLOGFile::Destroy(); }
    const LogFiles& Files() const { return files_; }
    bool WaitForLine(const std::string& line) const {
        return WaitUntil([&] { return files_.Count(line) >= 1; }, kPatienceMs);
    }

private:
    LogFiles files_;
};

bool IsStillRunningNote(const std::string& line, unsigned int& count) {
    char expected[160];
    if (sscanf_s(line.c_str(), "LogServer: %u listeners", &count) != 1)
        return false;
    _snprintf_s(expected, sizeof expected, _TRUNCATE, kStillRunning, count);
    return line == expected;
}

} // namespace

// The stop's wait runs out while a listener is inside the data function: the logger stays, the
// stop says so, and the listener's message still reaches the same file once it is let go.
TEST(CollectorStop, StuckListenerKeepsTheLoggerAndIsNoted) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    LogFiles defaultFiles(L"TaviLog");
    Event entered(&g_dataEntered);
    Event release(&g_dataRelease);
    ServerLogger logger(L"QuillmarkStuck");
    CTraceCollector collector(BlockingData);
    ASSERT_TRUE(collector.Start());
    PipeClient client;
    client.Write("stuck message");
    ASSERT_EQ(WaitForSingleObject(g_dataEntered, kPatienceMs), WAIT_OBJECT_0);

    // On its own thread, so that a stop that waits for the stuck listener shows as a failure.
    HANDLE stopDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread stop([&] {
        StopServer(collector, true, kShortStopWaitMs);
        SetEvent(stopDone);
    });
    bool returned = WaitForSingleObject(stopDone, kPatienceMs) == WAIT_OBJECT_0;
    EXPECT_TRUE(returned) << "the stop waited for the stuck listener";
    SetEvent(g_dataRelease);
    stop.join();
    CloseHandle(stopDone);
    ASSERT_TRUE(returned);

    // Let go, the listener writes its message through the logger the stop left in place.
    EXPECT_TRUE(logger.WaitForLine("stuck message"));
    EXPECT_TRUE(logger.WaitForLine(kStopEventSeen));
    EXPECT_TRUE(collector.WaitForListeners(kPatienceMs));
    std::vector<std::string> lines = logger.Files().Lines();
    std::vector<std::string> tail;
    for (auto line = lines.begin(); line != lines.end(); ++line)
        if (*line == testenv::kServerStopped)
            tail.assign(line, lines.end());
    ASSERT_EQ(tail.size(), 4u) << "the stop line, the note, the message and the listener's end";
    unsigned int running = 0;
    EXPECT_TRUE(IsStillRunningNote(tail[1], running)) << tail[1];
    // The stuck listener; the one waiting for the next client may not have ended yet either.
    EXPECT_TRUE(running == 1 || running == 2) << tail[1];
    EXPECT_EQ(tail[2], "stuck message");
    EXPECT_EQ(tail[3], kStopEventSeen);
    EXPECT_TRUE(defaultFiles.Names().empty()) << "a new logger was made: the stop destroyed the server's";
}

// An exception inside a listener ends that listener and its client's connection only: it is
// logged, and the next client is served.
TEST(CollectorListener, ExceptionEndsOnlyItsListener) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    ServerLogger logger(L"QuillmarkThrow");
    CTraceCollector collector(ThrowingData);
    ASSERT_TRUE(collector.Start());
    {
        PipeClient first;
        first.Write("before");
        first.Write(kThrowMessage);
        ASSERT_TRUE(logger.WaitForLine(kListenerException));
    }
    {
        PipeClient second;
        second.Write("after");
    }
    ASSERT_TRUE(logger.WaitForLine(kClientGone));
    StopServer(collector, true, kPatienceMs);

    std::vector<std::string> lines = logger.Files().Lines();
    std::vector<std::string> received;
    for (const std::string& line : lines)
        if (line == "before" || line == "after" || line == kListenerException || line == kClientGone)
            received.push_back(line);
    EXPECT_EQ(received, std::vector<std::string>({"before", kListenerException, "after", kClientGone}));
}
