// The logger as the launcher has it: the log server's pipe, or else a file of its own.
#include <gtest/gtest.h>

#include <regex>

#include <string>
#include <vector>

#include "KitVersion.h"
#include "LogFile.h"
#include "LogLines.h"
#include "LogScope.h"
#include "LogTestSupport.h"
#include "TestEnvironment.h"

using logtest::NewLogFiles;
using logtest::PipeServer;

namespace {

class LauncherLogger : public logtest::LoggerTest {};

} // namespace

// Without a server at its first line (none runs, or its pipe cannot be had) the launcher's lines
// go into a file of its own, as the cleanup tool's do, and stay there for the run.
TEST_F(LauncherLogger, NoServerAtTheFirstLineSendsTheLinesToItsOwnFile) {
    NewLogFiles files(L"Stagehand.*.txt");
    CLOGFile* log = CLOGFile::Get(L"TaviLog");
    ASSERT_TRUE(log->IsOpen());
    EXPECT_FALSE(log->IsPipeMode());
    EXPECT_FALSE(log->IsFailed());
    log->LogW(L"Delete File: %s", L"C:\\x");

    PipeServer server;
    ASSERT_TRUE(server.Created());
    EXPECT_EQ(CLOGFile::Get(L"TaviLog"), log);
    EXPECT_FALSE(log->IsPipeMode());
    { CLogScope scope(L"Later"); }
    // The logger keeps its file: the server's one instance is still free for the probe.
    EXPECT_TRUE(server.ProbeIsFirstClient("probe", 5000));
    CLOGFile::Destroy();

    std::wstring path = files.OnlyPath();
    ASSERT_FALSE(path.empty());
    std::string name = testenv::Narrow(path.substr(path.rfind(L'\\') + 1));
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(Stagehand\.20\d{6}\.\d{6}\.txt)"))) << name;
    std::vector<std::string> texts = testenv::TextsOf(testenv::SplitLines(files.ReadOnly()), "MODULE");
    ASSERT_EQ(texts.size(), 7u + 3u);
    EXPECT_EQ(texts[0], std::string(53, '='));
    EXPECT_EQ(texts[5], std::string("Tavi Build Version # ") + KIT_BUILD_VERSION_TEXT);
    EXPECT_EQ(texts[7], "Delete File: C:\\x");
    EXPECT_EQ(texts[8], ">>[Later]");
    EXPECT_EQ(texts[9], "<<[Later]");
}

// The launcher's own file opens for a viewer that shares reading and writing while it is written.
TEST_F(LauncherLogger, AReaderSharingReadAndWriteFollowsItsOwnFile) {
    NewLogFiles files(L"Stagehand.*.txt");
    CLOGFile* log = CLOGFile::Get(L"TaviLog");
    ASSERT_TRUE(log->IsOpen());
    ASSERT_FALSE(log->IsPipeMode());
    logtest::Followed followed =
        logtest::FollowWhileWriting(log, files.OnlyPath(), L"before the reader", L"while it reads");
    ASSERT_TRUE(followed.opened) << "the reader was refused, error " << followed.openError;
    std::vector<std::string> first = testenv::TextsOf(testenv::SplitLines(followed.atOpening), "MODULE");
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first[7], "before the reader");
    EXPECT_EQ(testenv::TextsOf(testenv::SplitLines(followed.later), "MODULE"),
              std::vector<std::string>({"while it reads"}));
}

// The launcher's own file is written where no log server listens: a line break in a text shows
// as "?" there as in the unified log.
TEST_F(LauncherLogger, LineBreaksInItsOwnFileShowAsQuestionMarks) {
    NewLogFiles files(L"Stagehand.*.txt");
    CLOGFile* log = CLOGFile::Get(L"TaviLog");
    ASSERT_FALSE(log->IsPipeMode());
    log->LogW(L"Value: %s", L"x\r\n09:15:02:042,[t:0x1F4C] : forged [L=5][M=MODULE]");
    log->LogA("nul%cafter", 0);
    CLOGFile::Destroy();
    std::vector<std::string> texts = testenv::TextsOf(testenv::SplitLines(files.ReadOnly()), "MODULE");
    ASSERT_EQ(texts.size(), 7u + 2u);
    EXPECT_EQ(texts[7], "Value: x??09:15:02:042,[t:0x1F4C] : forged [L=5][M=MODULE]");
    EXPECT_EQ(texts[8], "nul?after");
}

TEST_F(LauncherLogger, PipeLinesCarryTheModuleTag) {
    PipeServer server;
    ASSERT_TRUE(server.Created());
    CLOGFile* log = CLOGFile::Get(L"TaviLog");
    ASSERT_TRUE(log->IsOpen());
    ASSERT_TRUE(log->IsPipeMode());
    {
        CLogScope scope(L"Work");
        log->LogW(L"Delete File: %s", L"C:\\x");
    }
    std::vector<std::string> messages = server.WaitForMessages(3, 5000);
    ASSERT_EQ(messages.size(), 3u);
    const char* texts[] = {">>[Work]", " Delete File: C:\\x", "<<[Work]"};
    for (size_t i = 0; i < 3; ++i) {
        testenv::TaggedLine parsed = testenv::ParseTagged(messages[i], "MODULE");
        ASSERT_TRUE(parsed.valid) << messages[i];
        EXPECT_EQ(parsed.text, texts[i]);
        EXPECT_EQ(parsed.level, 5);
        EXPECT_EQ(parsed.threadId, GetCurrentThreadId());
    }
}
