// The launcher against a WMI that never answers: a stand-in locator registered under the
// locator's class id, and a test build of the launcher that waits one second for it instead of
// thirty. The run goes on with the system's own answer and says so once.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LauncherKit.h"
#include "SentCommand.h"
#include "StandInRegistration.h"
#include "TestEnvironment.h"

using namespace launchertest;

namespace {

const wchar_t kSetupLogs[] = L"TaviSetupLog.*.txt";
const char kLauncherTag[] = "[M=MODULE]";
const char kUndoFolderLine[] = " : Cleanup tool: undo file, if it deletes anything: ";
const char kInstallerLogLine[] = " : Installer log: ";
const char kTimedOutLine[] =
    " : WMI: OSArchitecture query did not answer within 30 s; GetNativeSystemInfo says 64-bit [L=5][M=MODULE]";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The launcher's lines of the one unified log, but for the one that says where the cleanup tool's
// undo file goes and those of the installer's own log.
std::vector<std::string> LauncherLines() {
    std::vector<std::wstring> logs = Logs(kSetupLogs);
    EXPECT_EQ(logs.size(), 1u) << "a launcher run must leave exactly one TaviSetupLog file";
    std::vector<std::string> found;
    if (logs.empty())
        return found;
    for (const std::string& line : testenv::SplitLines(testenv::ReadFile(logs.back())))
        if (Contains(line, kLauncherTag) && !Contains(line, kUndoFolderLine) && !Contains(line, kInstallerLogLine))
            found.push_back(line);
    return found;
}

class WmiTimeLimitRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(locator_.Registered());
        RemoveLogs(kSetupLogs);
    }
    void TearDown() override { RemoveLogs(kSetupLogs); }

    standin::Registration locator_;
};

} // namespace

TEST_F(WmiTimeLimitRun, AWmiThatNeverAnswersStillGivesThe64BitKit) {
    std::wstring kit = MakeKit(L"kit");
    ReplaceLauncher(kit, testenv::FixturePath(L"short-wmi-limit\\Stagehand.exe"));
    const wchar_t* programs[] = {L"Sweeper64.exe", L"Sweeper32.exe", L"vcredist_x64.exe", L"vcredist_x86.exe"};
    for (const wchar_t* program : programs)
        PutStandIn(kit + L"\\" + program);
    PutPackage(kit, FailingPackage());

    testenv::ChildResult run;
    {
        standin::Mode hang(standin::kHangMode);
        run = RunLauncher(kit, L"/APP /v/qn");
    }

    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1603u);
    EXPECT_EQ(testenv::CountSent(run.debugOutput, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn "), 1u);
    EXPECT_EQ(ArgumentsRecorded(StandInRecord(kit + L"\\Sweeper64.exe")), " \r\n");
    EXPECT_EQ(StandInRecord(kit + L"\\Sweeper32.exe"), L"");
    EXPECT_EQ(ArgumentsRecorded(StandInRecord(kit + L"\\vcredist_x64.exe")), " /q\r\n");
    EXPECT_EQ(StandInRecord(kit + L"\\vcredist_x86.exe"), L"");
    std::vector<std::string> lines = LauncherLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Contains(lines[0], kTimedOutLine)) << lines[0];
}
