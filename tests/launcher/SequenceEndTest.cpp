#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LauncherKit.h"
#include "ServerLines.h"
#include "TestEnvironment.h"

// How a run with "/APP" ends when the installer never runs: the system's msiexec cannot be
// started, or an exception ends the sequence before the installer's turn.

using namespace launchertest;

namespace {

const wchar_t kSetupLogs[] = L"TaviSetupLog.*.txt";
const wchar_t kInstallerCommand[] = L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn ";
const wchar_t kThrowingNote[] = L"test launcher: throws at the start of ";

bool AnyStartsWith(const std::vector<std::wstring>& texts, const std::wstring& start) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::wstring& text) { return text.rfind(start, 0) == 0; });
}

// The system's msiexec.exe moved aside for one test, with a file that is no program in its place
// when one is given; put back when the test is done with it.
class UnstartableInstaller {
public:
    explicit UnstartableInstaller(const char* replacement)
        : path_(testenv::SystemProgram(L"msiexec.exe")), aside_(path_ + L".kit-test-aside") {
        moved_ = MoveFileExW(path_.c_str(), aside_.c_str(), 0) != FALSE;
        if (moved_ && replacement)
            testenv::WriteFile(path_, replacement);
    }
    ~UnstartableInstaller() {
        if (!moved_)
            return;
        DeleteFileW(path_.c_str());
        MoveFileExW(aside_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    bool Moved() const { return moved_; }

private:
    UnstartableInstaller(const UnstartableInstaller&);
    UnstartableInstaller& operator=(const UnstartableInstaller&);
    std::wstring path_;
    std::wstring aside_;
    bool moved_;
};

class SequenceEnd : public ::testing::Test {
protected:
    void SetUp() override { RemoveLogs(kSetupLogs); }
    void TearDown() override {
        if (DemoProductInstalled())
            UninstallDemoProduct();
        RemoveLogs(kSetupLogs);
    }
};

} // namespace

// The package would install (exit code 0); only the start of msiexec fails.
TEST_F(SequenceEnd, InstallerThatCannotBeStartedGives1603) {
    struct Case {
        const char* what;
        const char* replacement;  // null: no file at all
    } cases[] = {
        {"msiexec.exe missing", nullptr},
        {"msiexec.exe no program", "this is no program\r\n"},
    };
    int number = 0;
    for (const Case& c : cases) {
        std::wstring kit = MakeKit(L"kit" + std::to_wstring(++number));
        PutStandIn(kit + L"\\Sweeper64.exe");
        PutRuntimePackage(kit);
        PutPackage(kit, DemoPackage());

        testenv::ChildResult run;
        {
            UnstartableInstaller unstartable(c.replacement);
            ASSERT_TRUE(unstartable.Moved()) << c.what << ": the system's msiexec.exe cannot be moved aside";
            run = RunLauncher(kit, L"/APP /v/qn");
        }
        ASSERT_TRUE(run.started) << c.what;
        EXPECT_EQ(run.exitCode, 1603u) << c.what;
        EXPECT_FALSE(DemoProductInstalled()) << c.what;
        // The sequence reached the installer's turn: the command was built, and the cleanup tool
        // and the runtime package ran before it.
        EXPECT_EQ(CountSent(run.debugOutput, kInstallerCommand), 1u)
            << c.what;
        EXPECT_NE(StandInRecord(kit + L"\\Sweeper64.exe"), L"") << c.what;
        EXPECT_NE(RuntimePackageRecord(kit), L"") << c.what;
        // The failed start is in the log, with the program the launcher tried.
        std::vector<std::wstring> logs = Logs(kSetupLogs);
        ASSERT_EQ(logs.size(), 1u) << c.what;
        const std::string tried = "): " + testenv::Narrow(testenv::SystemProgram(L"msiexec.exe")) + " [L=5][M=MODULE]";
        int failures = 0;
        for (const std::string& line : testenv::SplitLines(testenv::ReadFile(logs[0])))
            failures += line.find(" : CreateProcess failed (") != std::string::npos &&
                        line.find(tried) != std::string::npos;
        EXPECT_EQ(failures, 1) << c.what;
        RemoveLogs(kSetupLogs);
    }
}

// A test build of the launcher whose first start of a child program (the cleanup tool's) throws.
// The exit code stays -1, nothing after the throw runs, and the log server is still stopped.
TEST_F(SequenceEnd, ExceptionBeforeTheInstallerEndsTheRunWithMinusOne) {
    struct Case {
        const char* what;
        const wchar_t* folder;  // the test launcher chooses what it throws by its folder's name
    } cases[] = {
        {"std::bad_alloc", L"kit-bad-alloc"},
        {"_com_error, no std::exception", L"kit-com-error"},
    };
    for (const Case& c : cases) {
        RemoveLogs(kSetupLogs);
        std::wstring kit = MakeKit(c.folder);
        ReplaceLauncher(kit, testenv::FixturePath(L"throwing-start\\Stagehand.exe"));
        PutRuntimePackage(kit);
        PutPackage(kit, DemoPackage());

        testenv::ChildResult run = RunLauncher(kit, L"/APP /v/qn");
        ASSERT_TRUE(run.started) << c.what;
        EXPECT_FALSE(run.timedOut) << c.what;
        EXPECT_TRUE(AnyStartsWith(run.debugOutput, kThrowingNote)) << c.what << ": the test launcher did not throw";
        EXPECT_EQ(run.exitCode, 0xFFFFFFFFu) << c.what;
        EXPECT_EQ(RuntimePackageRecord(kit), L"") << c.what << ": the sequence went on after the throw";
        EXPECT_FALSE(DemoProductInstalled()) << c.what;

        std::vector<std::wstring> logs = Logs(kSetupLogs);
        ASSERT_EQ(logs.size(), 1u) << c.what;
        std::vector<std::string> lines = testenv::SplitLines(testenv::ReadFile(logs[0]));
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.back(), testenv::kServerStopped) << c.what << ": the log server was not stopped";
    }
}
