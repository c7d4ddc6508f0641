// The architecture question against a WMI that does not answer: a stand-in locator, registered
// under the locator's class id in the prefix, is loaded by a probe program that asks once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LogLines.h"
#include "StandInRegistration.h"
#include "TestEnvironment.h"

namespace {

const wchar_t kProbeLogs[] = L"Sweeper.*.txt";  // the probe logs as the cleanup tool does
const char kTag[] = "PRE_INST_CLN";
const char kTimedOutLine[] = "WMI: OSArchitecture query did not answer within 30 s; GetNativeSystemInfo says 64-bit";
const char kFailedLine[] = "WMI: OSArchitecture query failed - errCode = 0x80041001; GetNativeSystemInfo says 64-bit";
const char kWrongBuildLine[] = "OSx64 detected - RUN Sweeper64.exe";
const DWORD kProbePatienceMs = 120000;  // long past any limit the probe is given

class WmiTimeLimit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(locator_.Registered());
        testenv::RemoveLogs(kProbeLogs);
    }
    void TearDown() override { testenv::RemoveLogs(kProbeLogs); }

    standin::Registration locator_;
};

// The messages of the runs' logs that hold `part`.
std::vector<std::string> LinesWith(const char* part) {
    std::vector<std::string> lines;
    for (const std::wstring& log : testenv::Logs(kProbeLogs))
        for (const std::string& text : testenv::TextsOf(testenv::ReadLines(log), kTag))
            if (text.find(part) != std::string::npos)
                lines.push_back(text);
    return lines;
}

std::vector<std::string> WmiLines() { return LinesWith("WMI"); }

} // namespace

TEST_F(WmiTimeLimit, TheSystemDecidesWhenWmiDoesNotAnswerInTime) {
    struct Case {
        const char* what;
        const wchar_t* mode;
        const wchar_t* arguments;  // the probe's time limit, and "late"
        std::string output;
        std::vector<std::string> lines;
    } cases[] = {
        {"no answer: the process ends while the query waits", standin::kHangMode, L"1000",
         "architecture: 64-bit\r\n", {kTimedOutLine}},
        {"an answer after the limit is dropped without harm", standin::kHangMode, L"1000 late",
         "architecture: 64-bit\r\nlate answer: the locator was released\r\n", {kTimedOutLine}},
        // With the shipped limit: an answer in time is used as it comes.
        {"a failure in time", standin::kFailMode, L"30000", "architecture: 64-bit\r\n", {kFailedLine}},
    };
    for (const Case& c : cases) {
        testenv::RemoveLogs(kProbeLogs);
        testenv::ChildResult probe;
        {
            standin::Mode mode(c.mode);
            testenv::ChildOptions options;
            options.timeoutMs = kProbePatienceMs;
            probe = testenv::RunChild(testenv::BinPath(L"wmi_probe.exe"), c.arguments, options);
        }
        ASSERT_TRUE(probe.started) << c.what;
        EXPECT_FALSE(probe.timedOut) << c.what;
        EXPECT_EQ(probe.exitCode, 0u) << c.what;
        EXPECT_EQ(probe.standardOutput, c.output) << c.what;
        EXPECT_EQ(WmiLines(), c.lines) << c.what;
    }
}

// The programs beside the test load the stand-in too while it is registered: for them it is
// the system's locator.
TEST_F(WmiTimeLimit, OtherProgramsStillReachTheRealWmi) {
    testenv::ChildOptions options;
    options.timeoutMs = kProbePatienceMs;
    testenv::ChildResult probe = testenv::RunChild(testenv::BinPath(L"wmi_probe.exe"), L"30000", options);
    ASSERT_TRUE(probe.started);
    EXPECT_EQ(probe.exitCode, 0u);
    EXPECT_EQ(probe.standardOutput, "architecture: 64-bit\r\n");
    EXPECT_EQ(WmiLines(), std::vector<std::string>());
}

// The 32-bit cleanup tool asks the same question first of all; a test build of it waits one
// second. On 64-bit Windows it stops as when WMI answers.
TEST_F(WmiTimeLimit, Sweeper32StillKnowsItIsOnA64BitSystem) {
    testenv::ChildResult run;
    {
        standin::Mode hang(standin::kHangMode);
        testenv::ChildOptions options;
        options.timeoutMs = kProbePatienceMs;
        run = testenv::RunChild(testenv::FixturePath(L"short-wmi-limit\\Sweeper32.exe"), L"", options);
    }
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(WmiLines(), std::vector<std::string>{kTimedOutLine});
    EXPECT_EQ(LinesWith(kWrongBuildLine), std::vector<std::string>{kWrongBuildLine});
}
