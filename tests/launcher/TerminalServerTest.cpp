#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "LauncherKit.h"
#include "TestEnvironment.h"

// On a terminal server the launcher switches the server into install mode with the system's
// "change user /INSTALL" before anything else. A test build of the launcher is told that the
// suite is present (Wine never says so); a recording stand-in plays the system's change.exe.

using namespace launchertest;

namespace {

const wchar_t kInstallModeCommand[] = L"change user /INSTALL";
const wchar_t kSetupLogs[] = L"TaviSetupLog.*.txt";

} // namespace

TEST(TerminalServer, InstallModeIsEnteredWithTheSystemsChangeProgramFirst) {
    struct Case {
        const char* what;
        bool suite;                  // the test build that finds the suite, or the shipped launcher
        bool changeInSystemFolder;   // the stand-in planted as the system's change.exe
        const wchar_t* arguments;
        DWORD exitCode;
        bool changeRuns;
    } cases[] = {
        {"terminal server, install", true, true, L"/APP /v/qn", 1603, true},
        {"terminal server, help only", true, true, L"/?", 0, true},
        // A preview leaves the server as it is: install mode outlives the run.
        {"terminal server, preview", true, true, L"/APP /preview /v/qn", 0, false},
        {"terminal server without a change program", true, false, L"/?", 0, false},
        {"no terminal server", false, true, L"/APP /v/qn", 1603, false},
    };
    int number = 0;
    for (const Case& c : cases) {
        std::wstring kit = MakeKit(L"kit" + std::to_wstring(++number));
        RemoveLogs(kSetupLogs);
        if (c.suite)
            ReplaceLauncher(kit, testenv::FixturePath(L"terminal-server\\Stagehand.exe"));
        PutStandIn(kit + L"\\Sweeper64.exe");  // quick: only the order of the starts matters here
        PutRuntimePackage(kit);
        PutPackage(kit, FailingPackage());
        // A change.exe in the launcher's folder, its current directory, is never the system's.
        PlantedStandIn besideTheLauncher(kit + L"\\change.exe");
        std::unique_ptr<PlantedStandIn> inSystemFolder;
        if (c.changeInSystemFolder)
            inSystemFolder.reset(new PlantedStandIn(testenv::SystemProgram(L"change.exe")));

        testenv::ChildOptions options;
        options.asDebuggee = true;
        options.debugDescendants = true;
        options.timeoutMs = 180000;
        testenv::ChildResult run = testenv::RunChild(kit + L"\\Stagehand.exe", c.arguments, options);
        ASSERT_TRUE(run.started) << c.what;
        EXPECT_FALSE(run.timedOut) << c.what;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;

        const std::vector<std::wstring>& started = run.descendantCommandLines;
        EXPECT_EQ(std::count(started.begin(), started.end(), std::wstring(kInstallModeCommand)), c.changeRuns ? 1 : 0)
            << c.what;
        if (c.changeRuns) {
            ASSERT_FALSE(started.empty()) << c.what;
            EXPECT_EQ(started.front(), kInstallModeCommand) << c.what << ": install mode must come first";
        }
        if (inSystemFolder) {
            EXPECT_EQ(ArgumentsRecorded(StandInRecord(inSystemFolder->Path())), c.changeRuns ? " user /INSTALL\r\n" : "")
                << c.what;
        }
        EXPECT_EQ(StandInRecord(besideTheLauncher.Path()), L"") << c.what << ": the launcher's folder's change.exe ran";
        // A preview names the command instead.
        if (std::wstring(c.arguments).find(L"/preview") != std::wstring::npos) {
            std::vector<std::string> lines = testenv::OnlyLog(kSetupLogs);
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) {
                                        return line.find(" : Preview: would switch the terminal server into install "
                                                         "mode: change user /INSTALL [L=5][M=MODULE]") != std::string::npos;
                                    }),
                      1)
                << c.what;
        }
    }
}
