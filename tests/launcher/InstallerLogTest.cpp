#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LauncherKit.h"
#include "LogLines.h"
#include "TestEnvironment.h"

// The installer's own log of a run, and the lines of it that explain a failure in the unified
// log. Windows writes the context of a failure into its log, Wine's msiexec hardly any: a
// stand-in installer in place of the system's msiexec.exe writes a log as Windows does.

using namespace launchertest;

namespace {

const wchar_t kSetupLogs[] = L"TaviSetupLog.*.txt";
const wchar_t kInstallerLogs[] = L"TaviSetupLog.*.msi.log";
const std::string kPrefix = "Installer log: ";
const wchar_t kBuiltCommand[] = L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" ";
const size_t kCopiedLineLimit = 1878;  // what a line of the unified log holds after the prefix

// The messages of the unified log that begin with the prefix, without it.
std::vector<std::string> InstallerLogMessages(const std::wstring& unifiedLog) {
    std::vector<std::string> found;
    for (const std::string& message : testenv::MessagesOf(testenv::ReadLines(unifiedLog)))
        if (message.rfind(kPrefix, 0) == 0)
            found.push_back(message.substr(kPrefix.size()));
    return found;
}

std::string Show(const std::vector<std::string>& lines) {
    std::string shown;
    for (const std::string& line : lines)
        shown += "\n    [" + line.substr(0, 200) + (line.size() > 200 ? "...]" : "]");
    return shown;
}

size_t Count(const std::vector<std::wstring>& texts, const std::wstring& text) {
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

// The failed action of the stand-in's log, as the unified log shows it.
std::vector<std::string> StandInExcerpt(bool utf16) {
    return {
        "Action start 9:15:05: InstallFiles.",
        "MSI (s) (A0:B4) [09:15:05:300]: Executing op: FileCopy(SourceName=TaviApp.exe,DestName=TaviApp.exe)",
        std::string("MSI (s) (A0:B4) [09:15:05:301]: File: C:\\Program Files\\Orvane Tavi\\TaviApp.exe;?") +
            (utf16 ? "?o be installed; %s%n%x" : "To be installed; %s%n%x"),
        "MSI (s) (A0:B4) [09:15:05:310]: Note: 1: 1309 2: 5 3: C:\\kit\\x64\\TaviApp.exe ",
        "Error 1309. Error reading from file: C:\\kit\\x64\\TaviApp.exe. Verify that the file exists and that you can "
        "access it.",
        ("MSI (s) (A0:B4) [09:15:05:400]: Note: 1: 2262 2: " + std::string(3000, 'L')).substr(0, kCopiedLineLimit),
        "Action ended 9:15:06: InstallFiles. Return value 3.",
    };
}

class InstallerLog : public ::testing::Test {
protected:
    void SetUp() override { RemoveAll(); }
    void TearDown() override {
        RemoveAll();
        if (DemoProductInstalled())
            UninstallDemoProduct();
    }
    static void RemoveAll() {
        RemoveLogs(kSetupLogs);
        RemoveLogs(kInstallerLogs);
    }
    // A kit whose cleanup tool is a quick stand-in: only the installer matters here.
    static std::wstring QuickKit() {
        std::wstring kit = MakeKit(L"kit");
        PutStandIn(kit + L"\\Sweeper64.exe");
        PutPackage(kit, DemoPackage());
        return kit;
    }
};

} // namespace

// The launcher asks for the installer's verbose log beside the unified log, says where it is,
// and after the failure copies the failed action with its error message, in either encoding.
TEST_F(InstallerLog, FailureIsExplainedInTheUnifiedLog) {
    struct Case {
        const char* what;
        const wchar_t* property;
        bool utf16;
    } cases[] = {
        {"8-bit log", L"", false},
        {"UTF-16LE log", L" KIT_STAND_IN_LOG=utf16", true},
    };
    std::wstring kit = QuickKit();
    StandInInstaller standIn;
    ASSERT_TRUE(standIn.InPlace());
    for (const Case& c : cases) {
        RemoveAll();
        testenv::ChildResult run = RunLauncher(kit, std::wstring(L"/APP /v\"/qn") + c.property + L"\"");
        ASSERT_TRUE(run.started) << c.what;
        EXPECT_EQ(run.exitCode, 1603u) << c.what;
        std::wstring unified = testenv::OnlyLogPath(kSetupLogs);
        ASSERT_FALSE(unified.empty()) << c.what;
        std::wstring installerLog = InstallerLogOf(unified);
        EXPECT_TRUE(testenv::Exists(installerLog)) << c.what << ": the stand-in wrote no log";
        std::wstring command =
            testenv::WithInstallerLog(std::wstring(kBuiltCommand) + L"/qn" + c.property + L" ", installerLog);
        EXPECT_EQ(Count(run.debugOutput, command), 1u) << c.what << ": " << testenv::Narrow(command);

        std::vector<std::string> expected = StandInExcerpt(c.utf16);
        expected.insert(expected.begin(), testenv::Narrow(installerLog));
        std::vector<std::string> got = InstallerLogMessages(unified);
        EXPECT_EQ(got, expected) << c.what << ": got" << Show(got);
    }
}

// The deployer's own logging option is left as it is; its log is the one named and read.
TEST_F(InstallerLog, DeployersOwnLogIsTheOneRead) {
    std::wstring kit = QuickKit();
    std::wstring ownLog = kit + L"\\my setup.log";
    StandInInstaller standIn;
    ASSERT_TRUE(standIn.InPlace());
    testenv::ChildResult run = RunLauncher(kit, L"/APP /v\"/qn /L*V \"" + ownLog + L"\"\"");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 1603u);
    std::wstring command = std::wstring(kBuiltCommand) + L"/qn /L*V \"" + ownLog + L"\" ";
    EXPECT_EQ(Count(run.debugOutput, command), 1u) << testenv::Narrow(command);
    EXPECT_TRUE(testenv::Logs(kInstallerLogs).empty()) << "a second log was asked for";
    std::vector<std::string> expected = StandInExcerpt(false);
    expected.insert(expected.begin(), testenv::Narrow(ownLog));
    std::vector<std::string> got = InstallerLogMessages(testenv::OnlyLogPath(kSetupLogs));
    EXPECT_EQ(got, expected) << "got" << Show(got);
}

// A deployer's log that the installer adds to ("/l*v+") holds older runs before this one's: only
// what this run added is read, so an older run's failure is not given as this one's reason.
TEST_F(InstallerLog, AnAppendedLogGivesOnlyThisRunsReason) {
    std::wstring kit = QuickKit();
    std::wstring ownLog = kit + L"\\fleet.log";
    ASSERT_TRUE(testenv::WriteFile(ownLog, "=== Logging started: an older run ===\r\n"
                                           "Action start 8:00:01: CostFinalize.\r\n"
                                           "Error 2343. an older run's failure\r\n"
                                           "Action ended 8:00:02: CostFinalize. Return value 3.\r\n"));
    StandInInstaller standIn;
    ASSERT_TRUE(standIn.InPlace());
    testenv::ChildResult run = RunLauncher(kit, L"/APP /v\"/qn /l*v+ \"" + ownLog + L"\"\"");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 1603u);
    std::vector<std::string> expected = StandInExcerpt(false);
    expected.insert(expected.begin(), testenv::Narrow(ownLog));
    std::vector<std::string> got = InstallerLogMessages(testenv::OnlyLogPath(kSetupLogs));
    EXPECT_EQ(got, expected) << "got" << Show(got);
    DeleteFileW(ownLog.c_str());
}

// An installer that failed before it wrote its log: the log that is missing, or the deployer's
// that an older run left, is named with the reason and nothing of it is copied.
TEST_F(InstallerLog, LogNotWrittenByTheRunIsNotCopied) {
    std::wstring kit = QuickKit();
    const std::wstring ownLog = kit + L"\\old.log";
    struct Case {
        const char* what;
        bool oldFile;
        std::string line;
    } cases[] = {
        {"no log at all", false, testenv::Narrow(ownLog) + " cannot be read - errCode = 0x2"},
        {"an older run's log", true,
         testenv::Narrow(ownLog) + " was last written before the installer started - not copied"},
    };
    StandInInstaller standIn;
    ASSERT_TRUE(standIn.InPlace());
    for (const Case& c : cases) {
        RemoveAll();
        DeleteFileW(ownLog.c_str());
        if (c.oldFile) {
            ASSERT_TRUE(testenv::WriteFile(ownLog, "Action start 9:15:05: InstallFiles.\r\nError 1309. old\r\n"));
            HANDLE file = CreateFileW(ownLog.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            FILETIME now;
            GetSystemTimeAsFileTime(&now);
            ULARGE_INTEGER hourAgo;
            hourAgo.LowPart = now.dwLowDateTime;
            hourAgo.HighPart = now.dwHighDateTime;
            hourAgo.QuadPart -= 3600ULL * 10000000ULL;
            FILETIME written = {hourAgo.LowPart, hourAgo.HighPart};
            EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
            CloseHandle(file);
        }
        testenv::ChildResult run = RunLauncher(kit, L"/APP /v\"/qn KIT_STAND_IN_LOG=none /l*v " + ownLog + L"\"");
        ASSERT_TRUE(run.started) << c.what;
        EXPECT_EQ(run.exitCode, 1603u) << c.what;
        std::vector<std::string> got = InstallerLogMessages(testenv::OnlyLogPath(kSetupLogs));
        EXPECT_EQ(got, (std::vector<std::string>{testenv::Narrow(ownLog), c.line})) << c.what << ": got" << Show(got);
    }
}

// The codes of success copy nothing; the log's place is named all the same.
TEST_F(InstallerLog, SuccessCopiesNothing) {
    std::wstring kit = QuickKit();
    StandInInstaller standIn;
    ASSERT_TRUE(standIn.InPlace());
    for (DWORD code : {0u, 1641u, 3010u}) {
        RemoveAll();
        testenv::ChildResult run = RunLauncher(kit, L"/APP /v\"/qn KIT_STAND_IN_EXIT=" + std::to_wstring(code) + L"\"");
        ASSERT_TRUE(run.started) << code;
        EXPECT_EQ(run.exitCode, code);
        std::wstring unified = testenv::OnlyLogPath(kSetupLogs);
        EXPECT_TRUE(testenv::Exists(InstallerLogOf(unified))) << code;
        std::vector<std::string> got = InstallerLogMessages(unified);
        EXPECT_EQ(got, std::vector<std::string>{testenv::Narrow(InstallerLogOf(unified))}) << code << ": got" << Show(got);
    }
}

// Wine's own msiexec on a package whose launch condition fails: its log names no failed action
// and no error message, so its last 20 lines are copied.
TEST_F(InstallerLog, WinesInstallerFailingAPackage) {
    std::wstring kit = MakeKit(L"kit");
    PutStandIn(kit + L"\\Sweeper64.exe");
    PutPackage(kit, FailingPackage());
    testenv::ChildResult run = RunLauncher(kit, L"/APP /v/qn");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 1603u);
    std::wstring unified = testenv::OnlyLogPath(kSetupLogs);
    std::wstring installerLog = InstallerLogOf(unified);
    std::string written = testenv::ReadFile(installerLog);
    ASSERT_FALSE(written.empty()) << "Wine's msiexec wrote no log";
    ASSERT_EQ(written.find("Return value 3."), std::string::npos) << "Wine's log names a failed action now";

    std::vector<std::string> lines;
    std::string line;
    for (char c : written) {
        if (c == '\r' || c == '\n') {
            if (line.find_first_not_of(' ') != std::string::npos)
                lines.push_back(line);
            line.clear();
        } else {
            line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
        }
    }
    if (line.find_first_not_of(' ') != std::string::npos)
        lines.push_back(line);
    std::vector<std::string> expected(lines.end() - std::min<size_t>(20, lines.size()), lines.end());
    for (std::string& each : expected)
        each = each.substr(0, kCopiedLineLimit);
    expected.insert(expected.begin(), testenv::Narrow(installerLog));
    std::vector<std::string> got = InstallerLogMessages(unified);
    EXPECT_EQ(got, expected) << "got" << Show(got);
}
