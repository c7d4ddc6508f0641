// The trace collector built around data functions of the test's own: a listener that stays
// inside a call past the stop's wait, and one that fails with an exception; with a small cap on
// its listeners and with listener threads that cannot be started; and the security of the pipe.
// The server's logger here is this program's own (the server profile), and the clients are real
// pipe clients.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "LogFile.h"
#include "LogPipe.h"
#include "OwnedHandle.h"
#include "PipeSecurity.h"
#include "ReceivedData.h"
#include "ServerLines.h"
#include "ServerStop.h"
#include "ServerTestKit.h"
#include "Text.h"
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
const char kCapReached[] = "LogServer: Listener limit reached - new clients wait until a client leaves";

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

// Refuses the listener threads whose numbers (counted from 1, the first listener of Start) are
// in [refuseFrom, refuseTo].
volatile LONG g_launches = 0;
LONG g_refuseFrom = 0;
LONG g_refuseTo = -1;

bool RefusingGate() {
    LONG launch = InterlockedIncrement(&g_launches);
    return launch < g_refuseFrom || launch > g_refuseTo;
}

std::vector<DWORD> g_keeperPauses;
CRITICAL_SECTION g_keeperPausesLock;

// Counts the pauses asked for and waits none.
bool CountingPause(HANDLE stopEvent, DWORD milliseconds) {
    EnterCriticalSection(&g_keeperPausesLock);
    g_keeperPauses.push_back(milliseconds);
    LeaveCriticalSection(&g_keeperPausesLock);
    return WaitForSingleObject(stopEvent, 0) == WAIT_TIMEOUT;
}

// An open of the pipe for its attributes only, as any local process could make it: it takes an
// instance, and with it a listener, as a client does. Invalid with the error when it failed.
OwnedHandle OpenForAttributes(DWORD& error) {
    OwnedHandle pipe(CreateFileW(testenv::kPipeName, FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    error = pipe.IsValid() ? ERROR_SUCCESS : GetLastError();
    return pipe;
}

std::string SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return std::string();
    std::string narrow = testenv::Narrow(text);
    LocalFree(text);
    return narrow;
}

std::string ProcessUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::string();
    OwnedHandle owned(token);
    BYTE buffer[512];
    DWORD size = 0;
    if (!GetTokenInformation(owned.Get(), TokenUser, buffer, sizeof buffer, &size))
        return std::string();
    return SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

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

// A listener inside the data function when the stop comes is waited for: its message and its
// end come before the server's closing lines, so the file still ends with the stop line.
TEST(CollectorStop, ListenerLetGoDuringTheStopEndsBeforeTheClosingLines) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    Event entered(&g_dataEntered);
    Event release(&g_dataRelease);
    ServerLogger logger(L"QuillmarkLetGo");
    CTraceCollector collector(BlockingData);
    ASSERT_TRUE(collector.Start());
    PipeClient client;
    client.Write("late message");
    ASSERT_EQ(WaitForSingleObject(g_dataEntered, kPatienceMs), WAIT_OBJECT_0);

    std::thread stop([&] { StopServer(collector, true, kPatienceMs); });
    // The stop has signalled the busy listener once it noted that there was no call to cancel.
    bool signalled = logger.WaitForLine(testenv::kNothingToCancel);
    SetEvent(g_dataRelease);
    stop.join();
    ASSERT_TRUE(signalled);

    std::vector<std::string> lines = logger.Files().Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), testenv::kServerStopped);
    EXPECT_EQ(lines[lines.size() - 2], testenv::kServerStopLines[1]);
    auto closing = lines.end() - 2;
    EXPECT_NE(std::find(lines.begin(), closing, "late message"), closing) << "the message came after the stop";
    EXPECT_NE(std::find(lines.begin(), closing, kStopEventSeen), closing) << "the listener ended after the stop";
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

// Any local process that may open the pipe holds a listener thread with each open, its attributes
// only being enough. The listeners are capped: at the cap no instance waits (an open finds every
// instance busy), the cap is logged once for each time it is reached, and a client that leaves
// makes room for the next at once.
TEST(CollectorListener, ListenersAreCappedAndAClientLeavingMakesRoom) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    ServerLogger logger(L"QuillmarkCap");
    const unsigned int kCap = 3;
    CTraceCollector collector(WriteReceived, CTraceCollector::PauseUnlessStopped, kCap);
    ASSERT_TRUE(collector.Start());
    std::vector<OwnedHandle> holders;
    // In a function of its own, so that a failed step still stops the listeners below.
    auto reachTheCapTwice = [&] {
        for (int episode = 1; episode <= 2; ++episode) {
            SCOPED_TRACE("cap reached " + std::to_string(episode) + " times");
            while (holders.size() < kCap) {
                ASSERT_TRUE(testenv::WaitForPipe(kPatienceMs)) << "no instance waits with " << holders.size()
                                                               << " held";
                DWORD error = 0;
                holders.push_back(OpenForAttributes(error));
                ASSERT_TRUE(holders.back().IsValid()) << "error " << error;
            }
            ASSERT_TRUE(WaitUntil([&] { return logger.Files().Count(kCapReached) == static_cast<size_t>(episode); },
                                  kPatienceMs));
            EXPECT_EQ(collector.RunningListeners(), kCap);
            DWORD error = 0;
            OwnedHandle beyond = OpenForAttributes(error);
            EXPECT_FALSE(beyond.IsValid()) << "an open beyond the cap took another listener";
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_PIPE_BUSY));
            EXPECT_EQ(collector.RunningListeners(), kCap);
            holders.pop_back();  // one leaves: a listener waits again
        }
    };
    reachTheCapTwice();
    holders.clear();
    // The holders' listeners end when they see their clients gone; until then they count
    // towards the cap, and the next client could reach it a third time.
    EXPECT_TRUE(WaitUntil([&] { return collector.RunningListeners() == 1; }, kPatienceMs))
        << collector.RunningListeners() << " listeners still running";
    {
        PipeClient client;
        client.Write("through after the cap");
    }
    EXPECT_TRUE(logger.WaitForLine("through after the cap"));
    StopServer(collector, true, kPatienceMs);
    EXPECT_EQ(logger.Files().Count(kCapReached), 2u);
}

// A listener thread that cannot be started (no memory, no address space for its stack) is
// started again after a pause, also while every other listener serves a client that stays: the
// server goes on accepting clients.
TEST(CollectorListener, AListenerThatCannotBeStartedIsStartedAgain) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    ServerLogger logger(L"QuillmarkRelaunch");
    InitializeCriticalSection(&g_keeperPausesLock);
    g_keeperPauses.clear();
    g_launches = 0;
    g_refuseFrom = 2;  // the successor of the first listener, and its first retry
    g_refuseTo = 3;
    {
        CTraceCollector collector(WriteReceived, CountingPause, CTraceCollector::kListenerCap, RefusingGate);
        ASSERT_TRUE(collector.Start());
        {
            PipeClient staying;
            staying.Write("first client");
            EXPECT_TRUE(logger.WaitForLine("first client"));
            bool waiting = testenv::WaitForPipe(kPatienceMs);
            EXPECT_TRUE(waiting) << "no listener waits while the first client stays";
            if (waiting) {
                PipeClient second;
                second.Write("second client");
            }
        }
        EXPECT_TRUE(logger.WaitForLine("second client"));
        StopServer(collector, true, kPatienceMs);
    }
    EnterCriticalSection(&g_keeperPausesLock);
    std::vector<DWORD> pauses = g_keeperPauses;
    LeaveCriticalSection(&g_keeperPausesLock);
    DeleteCriticalSection(&g_keeperPausesLock);
    EXPECT_EQ(pauses, std::vector<DWORD>({1000, 2000})) << "a pause before each retry, growing";
    EXPECT_GE(g_launches, 4);
    g_refuseTo = -1;
}

// Wine ignores the security of pipes (any process opens any pipe), so the descriptor the server
// gives its instances is read back from the descriptor itself: a protected DACL that allows
// SYSTEM, the Administrators and the server's own account, and nobody else.
TEST(PipeSecurity, OnlySystemAdministratorsAndTheServersAccountMayOpen) {
    PipeSecurity security;
    ASSERT_EQ(security.Error(), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(security.Attributes(), nullptr);
    EXPECT_EQ(security.Attributes()->lpSecurityDescriptor, security.Descriptor());
    EXPECT_FALSE(security.Attributes()->bInheritHandle);

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(security.Descriptor(), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the DACL inherits nothing";
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(security.Descriptor(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl != nullptr) << "a null DACL would let everybody in";

    ULONG count = 0;
    EXPLICIT_ACCESS_W* entries = nullptr;
    ASSERT_EQ(GetExplicitEntriesFromAclW(dacl, &count, &entries), static_cast<DWORD>(ERROR_SUCCESS));
    std::vector<std::string> allowed;
    for (ULONG i = 0; i < count; ++i) {
        EXPECT_EQ(entries[i].grfAccessMode, GRANT_ACCESS);
        EXPECT_EQ(entries[i].grfAccessPermissions, static_cast<DWORD>(GENERIC_ALL));
        EXPECT_EQ(entries[i].Trustee.TrusteeForm, TRUSTEE_IS_SID);
        allowed.push_back(SidText(static_cast<PSID>(entries[i].Trustee.ptstrName)));
    }
    LocalFree(entries);
    std::sort(allowed.begin(), allowed.end());
    std::vector<std::string> expected = {"S-1-5-18", "S-1-5-32-544", ProcessUserSid()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(allowed, expected);
}
