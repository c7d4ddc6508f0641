// The logger as the log server has it: bare lines in its own file, named after the stem of the
// first Get; never the pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "KitVersion.h"
#include "LogFile.h"
#include "LogHeader.h"
#include "LogPipe.h"
#include "LogTestSupport.h"
#include "TestEnvironment.h"

using logtest::NewLogFiles;
using logtest::PipeServer;
using testenv::SplitLines;

namespace {

class ServerLogger : public logtest::LoggerTest {};

size_t CountRules(const std::vector<std::string>& lines) {
    size_t rules = 0;
    for (const std::string& line : lines)
        rules += line == std::string(53, '=') ? 1 : 0;
    return rules;
}

} // namespace

TEST_F(ServerLogger, FirstStemNamesTheFileAndLinesStandBare) {
    NewLogFiles files(L"KitServerLog.*.txt");
    NewLogFiles taviLog(L"TaviLog.*.txt");
    CLOGFile* log = CLOGFile::Get(L"KitServerLog");
    ASSERT_TRUE(log->IsOpen());
    EXPECT_FALSE(log->IsPipeMode());
    EXPECT_EQ(CLOGFile::Get(L"TaviLog"), log);
    log->LogW(L"LogServer: Server not running");
    const char received[] = "09:15:02:042,[t:0x1F4C] : from a client [L=5][M=MODULE]";
    log->WriteLine(5, received);

    std::string content = files.ReadOnly();
    std::vector<std::string> lines = SplitLines(content);
    std::string why;
    EXPECT_TRUE(testenv::HeaderMatches(lines, 0, KIT_BUILD_VERSION_TEXT, &why)) << why << "\n" << content;
    EXPECT_EQ(testenv::LinesAfterHeader(lines), std::vector<std::string>({"LogServer: Server not running", received}));
    EXPECT_TRUE(taviLog.Paths().empty());
}

// A received message is written whole whatever its length; the server's own texts still pass
// the 2047-character formatting limit of LogW.
TEST_F(ServerLogger, LinesAreWrittenWholeWhateverTheirLength) {
    NewLogFiles files(L"KitServerLog.*.txt");
    CLOGFile* log = CLOGFile::Get(L"KitServerLog");
    struct Case {
        size_t length;
        bool throughLogW;
        bool written;
    } cases[] = {
        {2045, false, true}, {2046, false, true}, {2047, false, true}, {70000, false, true},
        {2045, true, true},  {2047, true, true},  {2048, true, false},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        std::string text(c.length, 'k');
        if (c.throughLogW)
            log->LogW(L"%s", std::wstring(c.length, L'k').c_str());
        else
            log->WriteLine(5, text.c_str());
        if (c.written)
            expected.push_back(text);
        log->WriteLine(5, "marker");
        expected.push_back("marker");
    }
    EXPECT_EQ(testenv::LinesAfterHeader(SplitLines(files.ReadOnly())), expected);
}

// The unified log opens for a viewer that shares reading and writing while the server writes it,
// with every line written so far.
TEST_F(ServerLogger, AReaderSharingReadAndWriteFollowsTheFileWhileItIsWritten) {
    NewLogFiles files(L"KitServerLog.*.txt");
    CLOGFile* log = CLOGFile::Get(L"KitServerLog");
    ASSERT_TRUE(log->IsOpen());
    logtest::Followed followed =
        logtest::FollowWhileWriting(log, files.OnlyPath(), L"before the reader", L"while it reads");
    ASSERT_TRUE(followed.opened) << "the reader was refused, error " << followed.openError;
    std::vector<std::string> first = SplitLines(followed.atOpening);
    std::string why;
    EXPECT_TRUE(testenv::HeaderMatches(first, 0, KIT_BUILD_VERSION_TEXT, &why)) << why;
    EXPECT_EQ(testenv::LinesAfterHeader(first), std::vector<std::string>({"before the reader"}));
    EXPECT_EQ(followed.later, "while it reads\r\n");
}

TEST_F(ServerLogger, WriteLineLeavesTheLevelTestToItsCallers) {
    level_.Set(4);
    NewLogFiles files(L"KitServerLog.*.txt");
    CLOGFile* log = CLOGFile::Get(L"KitServerLog");
    ASSERT_TRUE(log->IsOpen());
    EXPECT_EQ(log->ConfiguredLevel(), 4);
    log->LogW(L"own message");
    log->WriteLine(5, "received");
    EXPECT_EQ(files.ReadOnly(), "received\r\n");
}

// Another log server listening is neither this server's sink nor disturbed by it: the logger
// opens its own file under the stem it was given and never opens the other's pipe.
TEST_F(ServerLogger, AnotherServerListeningIsLeftAlone) {
    NewLogFiles files(L"KitServerLog.*.txt");
    PipeServer other;
    ASSERT_TRUE(other.Created());
    CLOGFile* log = CLOGFile::Get(L"KitServerLog");
    EXPECT_TRUE(log->IsOpen());
    EXPECT_FALSE(log->IsPipeMode());
    log->LogW(L"own line");
    // The other server's only instance still waits for its first client.
    EXPECT_TRUE(WaitNamedPipeW(testenv::kPipeName, 1));
    EXPECT_FALSE(other.ClientConnected());
    std::vector<std::string> lines = SplitLines(files.ReadOnly());
    std::string why;
    EXPECT_TRUE(testenv::HeaderMatches(lines, 0, KIT_BUILD_VERSION_TEXT, &why)) << why;
    EXPECT_EQ(testenv::LinesAfterHeader(lines), std::vector<std::string>({"own line"}));
}

// Another log server that started in the same second under the same stem writes the file of
// that name: this one numbers its own file rather than mixing the two runs' lines in one.
TEST_F(ServerLogger, ServerOfTheSameSecondNumbersItsFile) {
    NewLogFiles files(L"KitServerLog.*.txt");
    // Held for this second and the next minute, so that the logger opens its file within them
    // even on a loaded machine or under an emulator.
    const int kHeldSeconds = 60;
    std::vector<HANDLE> held;
    std::vector<std::wstring> heldNames;
    // One reading of the clock for all the names: a loop that read it again for each name would
    // skip a second each time the clock ticked during the loop.
    SYSTEMTIME now;
    GetLocalTime(&now);
    for (int second = 0; second < kHeldSeconds; ++second) {
        heldNames.push_back(testenv::DatedLogName(L"KitServerLog", now, second));
        held.push_back(CreateFileW((testenv::LocalAppData() + L"\\" + heldNames.back()).c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
        ASSERT_NE(held.back(), INVALID_HANDLE_VALUE);
    }
    CLOGFile* log = CLOGFile::Get(L"KitServerLog");
    ASSERT_TRUE(log->IsOpen());
    log->LogW(L"own line");
    CLOGFile::Destroy();
    for (HANDLE handle : held)
        CloseHandle(handle);

    std::vector<std::wstring> numbered;
    for (const std::wstring& path : files.Paths()) {
        std::wstring name = path.substr(path.rfind(L'\\') + 1);
        if (std::find(heldNames.begin(), heldNames.end(), name) != heldNames.end()) {
            EXPECT_EQ(testenv::ReadFile(path), "") << "a line went into the other server's file";
            continue;
        }
        numbered.push_back(name);
        std::vector<std::string> lines = SplitLines(testenv::ReadFile(path));
        std::string why;
        EXPECT_TRUE(testenv::HeaderMatches(lines, 0, KIT_BUILD_VERSION_TEXT, &why)) << why;
        EXPECT_EQ(testenv::LinesAfterHeader(lines), std::vector<std::string>({"own line"}));
    }
    ASSERT_EQ(numbered.size(), 1u);
    bool afterAHeldName = false;
    for (const std::wstring& name : heldNames)
        afterAHeldName |= numbered[0] == name.substr(0, name.size() - 4) + L".2.txt";
    EXPECT_TRUE(afterAHeldName) << testenv::Narrow(numbered[0]);
}

TEST_F(ServerLogger, ThreadsRetryingAClosedLoggerOpenItOnce) {
    NewLogFiles files(L"KitRace.*.txt");
    const int kThreads = 8;
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE ready = CreateSemaphoreW(nullptr, 0, kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([go, ready] {
            ReleaseSemaphore(ready, 1, nullptr);
            WaitForSingleObject(go, INFINITE);
            CLOGFile::Get(L"KitRace")->LogW(L"thread");
        });
    // All of them at the start line before the shot.
    for (int i = 0; i < kThreads; ++i)
        WaitForSingleObject(ready, INFINITE);
    SetEvent(go);
    for (std::thread& thread : threads)
        thread.join();
    CloseHandle(ready);
    CloseHandle(go);

    std::vector<std::string> lines;
    for (const std::wstring& path : files.Paths())
        for (const std::string& line : SplitLines(testenv::ReadFile(path)))
            lines.push_back(line);
    EXPECT_EQ(CountRules(lines), 2u) << "one header block";
    EXPECT_EQ(lines.size(), 7u + 8u);
}

TEST_F(ServerLogger, DestroyClosesTheFileAndTheNextGetStartsAfresh) {
    NewLogFiles first(L"KitFirst.*.txt");
    NewLogFiles second(L"KitSecond.*.txt");
    CLOGFile::Get(L"KitFirst")->LogW(L"one");
    CLOGFile::Destroy();
    std::wstring firstPath = first.OnlyPath();
    EXPECT_TRUE(DeleteFileW(firstPath.c_str())) << "the file is still open";

    CLOGFile* log = CLOGFile::Get(L"KitSecond");
    EXPECT_TRUE(log->IsOpen());
    log->LogW(L"two");
    std::vector<std::string> lines = SplitLines(second.ReadOnly());
    std::string why;
    EXPECT_TRUE(testenv::HeaderMatches(lines, 0, KIT_BUILD_VERSION_TEXT, &why)) << why;
    EXPECT_EQ(testenv::LinesAfterHeader(lines), std::vector<std::string>({"two"}));
}
