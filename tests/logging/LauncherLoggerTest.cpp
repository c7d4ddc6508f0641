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
