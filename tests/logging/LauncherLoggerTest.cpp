// The logger as the launcher has it: the log server's pipe or nothing at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST_F(LauncherLogger, NoServerAtTheFirstLineSilencesTheProcessForGood) {
    NewLogFiles anyLog(L"*.txt");
    CLOGFile* log = CLOGFile::Get(L"TaviLog");
    EXPECT_TRUE(log->IsFailed());
    EXPECT_FALSE(log->IsOpen());

    PipeServer server;
    ASSERT_TRUE(server.Created());
    EXPECT_EQ(CLOGFile::Get(L"TaviLog"), log);
    EXPECT_TRUE(log->IsFailed());
    log->LogW(L"never sent");
    { CLogScope scope(L"Silent"); }
    // The logger connects and writes before its call returns. Had it done so, the server's one
    // instance would be taken, or its line would come before the probe's.
    EXPECT_TRUE(server.ProbeIsFirstClient("probe", 5000));
    EXPECT_TRUE(anyLog.Paths().empty());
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
