// The logger as the log server has it: bare lines in its own file, named after the stem of the
// first Get; never the pipe.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LogFile.h"
#include "LogTestSupport.h"
#include "TestEnvironment.h"

using logtest::LogLevelSetting;
using logtest::NewLogFiles;
using logtest::PipeServer;
using testenv::SplitLines;

namespace {

class ServerLogger : public ::testing::Test {
protected:
    void SetUp() override {
        CLOGFile::Destroy();
        level_.Remove();
    }
    void TearDown() override { CLOGFile::Destroy(); }

    LogLevelSetting level_;
};

std::vector<std::string> Body(const std::vector<std::string>& lines) {
    return lines.size() <= 7 ? std::vector<std::string>() : std::vector<std::string>(lines.begin() + 7, lines.end());
}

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
    EXPECT_TRUE(logtest::HeaderMatches(lines, 0, "3.1.29.0", &why)) << why << "\n" << content;
    EXPECT_EQ(Body(lines), std::vector<std::string>({"LogServer: Server not running", received}));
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
    EXPECT_EQ(Body(SplitLines(files.ReadOnly())), expected);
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

TEST_F(ServerLogger, AnotherServerListeningKeepsTheLoggerClosedAndItsPipeEndReleased) {
    NewLogFiles files(L"KitServerLog.*.txt");
    {
        PipeServer other;
        ASSERT_TRUE(other.Created());
        CLOGFile* log = CLOGFile::Get(L"KitServerLog");
        EXPECT_FALSE(log->IsOpen());
        EXPECT_FALSE(log->IsFailed());
        log->LogW(L"nowhere");
        EXPECT_TRUE(other.WaitForClientGone(5000)) << "the logger kept the pipe open";
        EXPECT_TRUE(other.WaitForMessages(1, 0).empty());
        EXPECT_TRUE(files.Paths().empty());
    }
    // Once no other server listens, the next Get opens the file.
    CLOGFile* log = CLOGFile::Get(L"KitServerLog");
    EXPECT_TRUE(log->IsOpen());
    std::string why;
    EXPECT_TRUE(logtest::HeaderMatches(SplitLines(files.ReadOnly()), 0, "3.1.29.0", &why)) << why;
}

TEST_F(ServerLogger, ThreadsRetryingAClosedLoggerOpenItOnce) {
    NewLogFiles files(L"KitRace.*.txt");
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([go] {
            WaitForSingleObject(go, INFINITE);
            CLOGFile::Get(L"KitRace")->LogW(L"thread");
        });
    Sleep(50);
    SetEvent(go);
    for (std::thread& thread : threads)
        thread.join();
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
    EXPECT_TRUE(logtest::HeaderMatches(lines, 0, "3.1.29.0", &why)) << why;
    EXPECT_EQ(Body(lines), std::vector<std::string>({"two"}));
}
