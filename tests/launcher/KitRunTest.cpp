#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "GtestSupport.h"
#include "InstallerMutex.h"
#include "KitVersion.h"
#include "LauncherKit.h"
#include "Owners.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "WineDllOverride.h"

// The whole kit run under Wine: the launcher with its log server, the cleanup tool, the
// runtime-package stand-in and the Windows Installer, and the one log they leave.

using namespace launchertest;
using testenv::Exists;

namespace {

const wchar_t kSetupLogs[] = L"TaviSetupLog.*.txt";
const wchar_t kCleanupLogs[] = L"Sweeper.*.txt";
const char kCleanupTag[] = "[M=PRE_INST_CLN]";
const char kLauncherTag[] = "[M=MODULE]";
const char* const kClientEnded = testenv::kClientGone;
const char kUndoFolderLine[] = " : Cleanup tool: undo file, if it deletes anything: ";
const char kInstallerLogLine[] = " : Installer log: ";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const DWORD kLauncherPatienceMs = 180000;

// Where the first start or end of a process whose command line holds `program` (lower case) stands
// among the events the debugger saw; -1 when it never came.
int EventOf(const std::vector<testenv::ProcessEvent>& events, bool started, const std::wstring& program) {
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].started == started && testenv::Lower(events[i].commandLine).find(program) != std::wstring::npos)
            return static_cast<int>(i);
    return -1;
}

std::string Show(const std::vector<testenv::ProcessEvent>& events) {
    std::string shown;
    for (const testenv::ProcessEvent& event : events)
        shown += (event.started ? "\n  started " : "\n  ended   ") + testenv::Narrow(event.commandLine);
    return shown;
}

int LastIndexWith(const std::vector<std::string>& lines, const std::string& part) {
    for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i)
        if (Contains(lines[i], part))
            return i;
    return -1;
}

std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (Contains(line, part))
            found.push_back(line);
    return found;
}

// The launcher's lines, but for the one that every start of the cleanup tool logs to say where
// its undo file goes, and those of the installer's own log (where it goes, and after a failure
// what it says; see InstallerLogTest.cpp).
std::vector<std::string> LauncherLines(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : LinesWith(lines, kLauncherTag))
        if (!Contains(line, kUndoFolderLine) && !Contains(line, kInstallerLogLine))
            found.push_back(line);
    return found;
}

void RemoveUndoFiles(const std::wstring& folder, const std::wstring& pattern) {
    for (const std::wstring& name : testenv::ListFiles(folder, pattern))
        DeleteFileW((folder + L"\\" + name).c_str());
}

// The one log a run leaves; fails the test unless there is exactly one.
std::vector<std::string> TheUnifiedLog() {
    std::vector<std::wstring> logs = Logs(kSetupLogs);
    EXPECT_EQ(logs.size(), 1u) << "launcher runs must leave exactly one TaviSetupLog file";
    if (logs.empty())
        return std::vector<std::string>();
    return testenv::SplitLines(testenv::ReadFile(logs.back()));
}

// The launcher's log server opened the file and stopped last.
void ExpectServerFrame(const std::vector<std::string>& lines) {
    EXPECT_THAT(lines, testenv::OpensWithHeader(KIT_BUILD_VERSION_TEXT, testenv::HeaderOf::AnyProcess));
    EXPECT_THAT(lines, testenv::EndsWithServerStop());
}

class KitRun : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveLogs(kSetupLogs);
        RemoveLogs(kCleanupLogs);
        RemoveProductFolders();
    }
    void TearDown() override {
        if (DemoProductInstalled())
            UninstallDemoProduct();
        RemoveProductFolders();
        RemoveLogs(kSetupLogs);
        RemoveLogs(kCleanupLogs);
    }
};

} // namespace

TEST_F(KitRun, AppRunCleansUpInstallsThePrerequisiteAndTheProductAndLeavesOneLog) {
    std::wstring kit = MakeKit(L"kit");
    PutPackage(kit, DemoPackage());
    PutRuntimePackage(kit);
    ASSERT_FALSE(DemoProductInstalled());

    // Debugged with its descendants: the order of their starts and ends is the one the debugger
    // hears of them.
    testenv::ChildOptions options;
    options.asDebuggee = true;
    options.debugDescendants = true;
    options.timeoutMs = kLauncherPatienceMs;
    testenv::ChildResult run = testenv::RunChild(kit + L"\\Stagehand.exe", L"/APP /v/qn", options);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut) << Show(run.descendantEvents);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(DemoProductInstalled());

    std::vector<std::string> lines = TheUnifiedLog();
    ExpectServerFrame(lines);
    // The cleanup tool's lines came through the pipe; it wrote no file of its own.
    int lastCleanupLine = LastIndexWith(lines, kCleanupTag);
    ASSERT_GE(lastCleanupLine, 0) << "no line of the cleanup tool";
    EXPECT_TRUE(Logs(kCleanupLogs).empty());
    EXPECT_EQ(LinesWith(lines, ">>[TaviSmartCleanUp()] [L=5][M=PRE_INST_CLN]").size(), 1u);
    EXPECT_EQ(LinesWith(lines, "<<[TaviSmartCleanUp()] [L=5][M=PRE_INST_CLN]").size(), 1u);
    ASSERT_LT(lastCleanupLine + 1, static_cast<int>(lines.size()));
    EXPECT_EQ(lines[lastCleanupLine + 1], kClientEnded);
    // A plain "/APP" run gives the launcher itself nothing to log but where the installer's log
    // goes.
    EXPECT_TRUE(LauncherLines(lines).empty());
    EXPECT_EQ(LinesWith(lines, std::string(kInstallerLogLine) + testenv::Narrow(InstallerLogOf(Logs(kSetupLogs).back())) +
                                   " [L=5][M=MODULE]").size(),
              1u);

    // The prerequisite ran once, with "/q".
    std::string record = testenv::Narrow(RuntimePackageRecord(kit));
    ASSERT_EQ(testenv::SplitLines(record).size(), 1u) << record;
    EXPECT_EQ(record.substr(12), " /q\r\n");
    // Order: the cleanup tool ended before the prerequisite started, and the prerequisite ended
    // before the installer (which registered the product) started.
    const struct {
        bool started;
        const wchar_t* program;
    } kOrder[] = {{true, L"sweeper64.exe"},
                  {false, L"sweeper64.exe"},
                  {true, L"vcredist_x64.exe"},
                  {false, L"vcredist_x64.exe"},
                  {true, L"msiexec"}};
    int previous = -1;
    for (const auto& step : kOrder) {
        int at = EventOf(run.descendantEvents, step.started, step.program);
        EXPECT_GT(at, previous) << testenv::Narrow(step.program) << (step.started ? " started" : " ended")
                                << " out of order or never; the debugger saw:" << Show(run.descendantEvents);
        previous = at;
    }
}

TEST_F(KitRun, CleanupToolRefusedForWantOfElevationIsStartedThroughThePromptUnlessSilent) {
    // A test build of the launcher, in which Windows refuses the plain start of the cleanup tool
    // with ERROR_ELEVATION_REQUIRED, as it does for a user's filtered token. Wine starts a
    // program through the elevation prompt ("runas") without asking.
    struct Case {
        const char* what;
        const wchar_t* arguments;
        bool toolInKit;
        bool toolRuns;
        std::string output;        // the launcher's standard output
        std::string launcherLine;  // its one line in the log ("" for none), after the kit folder
    } cases[] = {
        {"prompt", L"/APP /v/qn", true, true, "", ""},
        {"silent: no prompt", L"/APP /s /v/qn", true, false, "CreateProcess failed (740)\r\n",
         "CreateProcess failed (740): "},
        {"prompt, tool missing", L"/APP /v/qn", false, false, "ShellExecuteEx failed (2)\r\n",
         "ShellExecuteEx failed (2): "},
    };
    int number = 0;
    for (const Case& c : cases) {
        RemoveLogs(kSetupLogs);
        std::wstring kit = MakeKit(L"kit" + std::to_wstring(++number));
        ReplaceLauncher(kit, testenv::FixturePath(L"refused-elevation\\Stagehand.exe"));
        if (!c.toolInKit)
            DeleteFileW((kit + L"\\Sweeper64.exe").c_str());
        PutPackage(kit, DemoPackage());
        PutRuntimePackage(kit);

        testenv::ChildResult run = RunLauncher(kit, c.arguments);
        ASSERT_TRUE(run.started) << c.what;
        bool refused = false;
        for (const std::wstring& text : run.debugOutput)
            refused = refused || text.find(L"refused the start with 740") != std::wstring::npos;
        EXPECT_TRUE(refused) << c.what << ": the test launcher did not refuse the cleanup tool";
        // The installer runs in every case.
        EXPECT_EQ(run.exitCode, 0u) << c.what;
        EXPECT_TRUE(DemoProductInstalled()) << c.what;
        EXPECT_EQ(run.standardOutput, c.output) << c.what;

        std::vector<std::string> lines = TheUnifiedLog();
        EXPECT_EQ(LinesWith(lines, ">>[TaviSmartCleanUp()] [L=5][M=PRE_INST_CLN]").size(), c.toolRuns ? 1u : 0u)
            << c.what;
        EXPECT_TRUE(Logs(kCleanupLogs).empty()) << c.what;
        std::vector<std::string> launcherLines = LauncherLines(lines);
        if (c.launcherLine.empty()) {
            EXPECT_TRUE(launcherLines.empty()) << c.what << ": " << launcherLines.front();
        } else {
            std::string expected = " : " + c.launcherLine + testenv::Narrow(kit) + "\\Sweeper64.exe [L=5][M=MODULE]";
            ASSERT_EQ(launcherLines.size(), 1u) << c.what;
            EXPECT_TRUE(Contains(launcherLines[0], expected)) << c.what << ": " << launcherLines[0];
        }
        UninstallDemoProduct();
    }
}

TEST_F(KitRun, KitFolderWithBlanksStartsTheCleanupToolWithoutArguments) {
    // Were the path split at its blank, the tool would read "Files\install" as its argument,
    // whose "all" removes every product folder, the installed one included.
    const std::wstring app = L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe";
    PlaceApp(app);
    std::wstring kit = MakeKit(L"Setup Files\\install");
    PutPackage(kit, FailingPackage());
    PutRuntimePackage(kit);

    testenv::ChildResult run = RunLauncher(kit, L"/APP /v/qn");
    EXPECT_EQ(run.exitCode, 1603u);
    EXPECT_TRUE(Exists(app));
    std::vector<std::string> lines = TheUnifiedLog();
    EXPECT_EQ(LinesWith(lines, "TaviApp.exe found: C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe").size(), 1u);
    // The product is installed, so the prerequisite is not run.
    EXPECT_FALSE(Exists(kit + L"\\vcredist_x64.exe.log"));
}

TEST_F(KitRun, MissingRuntimePackageIsReportedOnStandardOutputAndInTheLogAndTheInstallerStillRuns) {
    std::wstring kit = MakeKit(L"kit");
    PutPackage(kit, FailingPackage());
    testenv::ChildResult run = RunLauncher(kit, L"/APP /v/qn");
    EXPECT_EQ(run.exitCode, 1603u);
    // printf writes the line feed in text mode, which Windows turns into CR LF.
    EXPECT_EQ(run.standardOutput, "CreateProcess failed (2)\r\n");
    // A windowless program's standard output is mostly lost: the log has it with the program.
    EXPECT_EQ(LinesWith(TheUnifiedLog(), " : CreateProcess failed (2): " + testenv::Narrow(kit) +
                                             "\\vcredist_x64.exe [L=5][M=MODULE]")
                  .size(),
              1u);
}

TEST_F(KitRun, RenamedLauncherRunsTheKitFromItsOwnFolder) {
    // Stand-ins at the root of the drive, where a launcher that lost its folder would look: on a
    // USB, data or network drive an ordinary user may write there.
    const PlantedStandIn rootPrograms[] = {PlantedStandIn(L"C:\\Sweeper64.exe"), PlantedStandIn(L"C:\\vcredist_x64.exe")};
    const wchar_t* names[] = {L"Stagehand (1).exe", L"setup.exe"};
    for (const wchar_t* name : names) {
        const std::string what = testenv::Narrow(name);
        RemoveLogs(kSetupLogs);
        std::wstring kit = MakeKit(L"kit", name);
        PutPackage(kit, FailingPackage());
        PutRuntimePackage(kit);

        testenv::ChildResult run = RunLauncher(kit, L"/APP /v/qn", name);
        EXPECT_EQ(run.exitCode, 1603u) << what;
        std::vector<std::string> lines = TheUnifiedLog();
        ExpectServerFrame(lines);
        // The failed look-up by the shipped name is still logged, and is the launcher's only line.
        std::vector<std::string> launcherLines = LauncherLines(lines);
        ASSERT_EQ(launcherLines.size(), 1u) << what;
        EXPECT_TRUE(Contains(launcherLines[0], " : ERROR: GetModuleHandle failed!  Error = 126  [L=5][M=MODULE]"))
            << launcherLines[0];
        // The kit's own cleanup tool and runtime package ran; nothing at the root did.
        EXPECT_EQ(LinesWith(lines, ">>[TaviSmartCleanUp()] [L=5][M=PRE_INST_CLN]").size(), 1u) << what;
        EXPECT_EQ(ArgumentsRecorded(RuntimePackageRecord(kit)), " /q\r\n") << what;
        for (const PlantedStandIn& planted : rootPrograms)
            EXPECT_EQ(StandInRecord(planted.Path()), L"") << what << ": " << testenv::Narrow(planted.Path()) << " ran";
        EXPECT_EQ(run.standardOutput, "") << what;
    }
}

TEST_F(KitRun, BrokenWmiOnA64BitSystemStillChoosesThe64BitKit) {
    std::wstring kit = MakeKit(L"kit");
    // Recording stand-ins for both builds of the cleanup tool and both runtime packages.
    const wchar_t* programs[] = {L"Sweeper64.exe", L"Sweeper32.exe", L"vcredist_x64.exe", L"vcredist_x86.exe"};
    for (const wchar_t* program : programs)
        PutStandIn(kit + L"\\" + program);
    PutPackage(kit, FailingPackage());

    testenv::ChildResult run;
    {
        testenv::WineDllOverride noWmi(L"Stagehand.exe", L"wbemprox", L"");
        run = RunLauncher(kit, L"/APP /v/qn");
    }

    EXPECT_EQ(run.exitCode, 1603u);
    EXPECT_EQ(CountSent(run.debugOutput, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn "), 1u);
    EXPECT_EQ(ArgumentsRecorded(StandInRecord(kit + L"\\Sweeper64.exe")), " \r\n");
    EXPECT_EQ(StandInRecord(kit + L"\\Sweeper32.exe"), L"");
    EXPECT_EQ(ArgumentsRecorded(StandInRecord(kit + L"\\vcredist_x64.exe")), " /q\r\n");
    EXPECT_EQ(StandInRecord(kit + L"\\vcredist_x86.exe"), L"");
    // One line says that WMI failed and what the system answered instead.
    std::vector<std::string> launcherLines = LauncherLines(TheUnifiedLog());
    ASSERT_EQ(launcherLines.size(), 1u);
    EXPECT_TRUE(Contains(launcherLines[0], " : WMI: OSArchitecture query failed - errCode = 0x")) << launcherLines[0];
    EXPECT_TRUE(Contains(launcherLines[0], "; GetNativeSystemInfo says 64-bit [L=5][M=MODULE]")) << launcherLines[0];
}

namespace {

const wchar_t kAgent64[] = L"C:\\Program Files\\Common Files\\Orvane Corporation\\TaviAgent";
const wchar_t kAgent32[] = L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation\\TaviAgent";
const wchar_t kUpdateInfo[] =
    L"C:\\ProgramData\\Orvane\\OrvaneServicesManagerKPZ\\updateinfo\\7c2e9f41-58d3-4b0a-9e6c-31fa5d82b097.xml";
const wchar_t kUpdateInfoName[] = L"7c2e9f41-58d3-4b0a-9e6c-31fa5d82b097.xml";

void PutOldAgentFiles(const std::wstring& folder) {
    testenv::WriteFile(folder + L"\\fwv001.dll", "old");
    testenv::WriteFile(folder + L"\\fwv00old\\inner.txt", "old");
    testenv::WriteFile(folder + L"\\keep.txt", "not an agent file");
}

void PutNewAgentFiles(const std::wstring& kit, bool withUpdateInfo) {
    testenv::WriteFile(kit + L"\\fwv002.dll", "new");
    testenv::WriteFile(kit + L"\\fwv00new\\deep\\inner.txt", "new");
    if (withUpdateInfo)
        testenv::WriteFile(kit + L"\\" + kUpdateInfoName, "new info");
}

} // namespace

TEST_F(KitRun, AgentFilesAreRefreshedInTheTreeOfTheInstalledProduct) {
    struct Case {
        const char* what;
        const wchar_t* app;
        const wchar_t* agent;       // where the refresh must happen
        const wchar_t* untouched;   // the other tree's agent folder
        bool agentFolderExists;
        bool kitHasUpdateInfo;
    } cases[] = {
        {"32-bit tree, update info in the kit", L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe",
         kAgent32, kAgent64, true, true},
        {"64-bit tree, agent folder missing, no update info in the kit",
         L"C:\\Program Files\\Orvane Corporation\\Orvane Velloran\\TaviApp.exe", kAgent64, kAgent32, false, false},
    };
    for (const Case& c : cases) {
        RemoveProductFolders();
        RemoveLogs(kSetupLogs);
        PlaceApp(c.app);
        testenv::MakeDirs(std::wstring(c.agent) + L"\\..");
        if (c.agentFolderExists)
            PutOldAgentFiles(c.agent);
        PutOldAgentFiles(c.untouched);
        testenv::WriteFile(kUpdateInfo, "old info");
        std::wstring kit = MakeKit(L"kit");
        PutNewAgentFiles(kit, c.kitHasUpdateInfo);

        testenv::ChildResult run = RunLauncher(kit, L"/FW");
        EXPECT_EQ(run.exitCode, 0u) << c.what;
        std::wstring agent = c.agent;
        EXPECT_FALSE(Exists(agent + L"\\fwv001.dll")) << c.what;
        EXPECT_FALSE(Exists(agent + L"\\fwv00old")) << c.what;
        EXPECT_EQ(testenv::ReadFile(agent + L"\\fwv002.dll"), "new") << c.what;
        EXPECT_EQ(testenv::ReadFile(agent + L"\\fwv00new\\deep\\inner.txt"), "new") << c.what;
        EXPECT_EQ(Exists(agent + L"\\keep.txt"), c.agentFolderExists) << c.what;
        EXPECT_TRUE(Exists(std::wstring(c.untouched) + L"\\fwv001.dll")) << c.what;
        EXPECT_EQ(testenv::ReadFile(kUpdateInfo), c.kitHasUpdateInfo ? "new info" : "old info") << c.what;

        // The launcher's own deletions are in the unified log, tagged as the launcher's.
        std::vector<std::string> lines = TheUnifiedLog();
        if (c.agentFolderExists) {
            EXPECT_EQ(LinesWith(lines, "Delete File: " + testenv::Narrow(agent) + "\\fwv001.dll [L=5][M=MODULE]").size(), 1u)
                << c.what;
            EXPECT_EQ(LinesWith(lines, "Delete Folder: " + testenv::Narrow(agent) + "\\fwv00old [L=5][M=MODULE]").size(), 1u)
                << c.what;
        }
    }
}

TEST_F(KitRun, AgentSwitchVariantsThatChangeNothingOrOnlyRemove) {
    PlaceApp(L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe");
    PutOldAgentFiles(kAgent64);
    PutOldAgentFiles(kAgent32);
    testenv::WriteFile(kUpdateInfo, "old info");
    std::wstring kit = MakeKit(L"kit");
    PutNewAgentFiles(kit, true);
    PutPackage(kit, FailingPackage());
    PutRuntimePackage(kit);

    // "/FW /APP" runs the installer path and skips the agent step.
    testenv::ChildResult withApp = RunLauncher(kit, L"/FW /APP /v/qn");
    EXPECT_EQ(withApp.exitCode, 1603u);
    EXPECT_TRUE(Exists(std::wstring(kAgent64) + L"\\fwv001.dll"));
    EXPECT_FALSE(Exists(std::wstring(kAgent64) + L"\\fwv002.dll"));

    // "/FW /x" removes the agent files of both trees and leaves the update info. (The cleanup
    // tool of the run above removed the other tree's agent folder: put it back.)
    PutOldAgentFiles(kAgent32);
    testenv::ChildResult removal = RunLauncher(kit, L"/FW /x");
    EXPECT_EQ(removal.exitCode, 0u);
    for (const wchar_t* agent : {kAgent64, kAgent32}) {
        EXPECT_FALSE(Exists(std::wstring(agent) + L"\\fwv001.dll"));
        EXPECT_FALSE(Exists(std::wstring(agent) + L"\\fwv00old"));
        EXPECT_TRUE(Exists(std::wstring(agent) + L"\\keep.txt"));
    }
    EXPECT_EQ(testenv::ReadFile(kUpdateInfo), "old info");

    // "/FW" without an installed product changes nothing.
    RemoveProductFolders();
    PutOldAgentFiles(kAgent64);
    testenv::WriteFile(kUpdateInfo, "old info");
    testenv::ChildResult noProduct = RunLauncher(kit, L"/FW");
    EXPECT_EQ(noProduct.exitCode, 0u);
    EXPECT_TRUE(Exists(std::wstring(kAgent64) + L"\\fwv001.dll"));
    EXPECT_FALSE(Exists(std::wstring(kAgent64) + L"\\fwv002.dll"));
    EXPECT_EQ(testenv::ReadFile(kUpdateInfo), "old info");
}

// The cleanup tool's undo file lies in the program data folder, whoever runs the kit; the unified
// log says where to look and, through the tool's own line, which file it is.
TEST_F(KitRun, TheUnifiedLogNamesTheCleanupToolsUndoFile) {
    const wchar_t kUndoFiles[] = L"Sweeper.*.undo.reg";
    const std::wstring entry =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{D0000000-1111-4222-8333-0000000000B1}";
    const std::wstring name = L"Orvane(R) Tavi";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, entry.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    const std::wstring undoFolder = testenv::ProgramData();
    RemoveUndoFiles(undoFolder, kUndoFiles);
    std::wstring kit = MakeKit(L"kit");
    PutPackage(kit, FailingPackage());
    PutRuntimePackage(kit);

    RunLauncher(kit, L"/APP /v/qn");

    std::vector<std::string> lines = TheUnifiedLog();
    EXPECT_TRUE(Logs(kCleanupLogs).empty()) << "the cleanup tool's lines went through the pipe";
    std::vector<std::wstring> undoFiles = testenv::ListFiles(undoFolder, kUndoFiles);
    ASSERT_EQ(undoFiles.size(), 1u);
    std::wstring undoFile = undoFolder + L"\\" + undoFiles[0];
    EXPECT_EQ(LinesWith(lines, kUndoFolderLine + testenv::Narrow(undoFolder) + "\\Sweeper.*.undo.reg [L=5][M=MODULE]")
                  .size(),
              1u);
    // The tool's own line stands indented inside its traced cleanup step.
    EXPECT_EQ(LinesWith(lines, " Undo file: " + testenv::Narrow(undoFile) + " [L=5][M=PRE_INST_CLN]").size(), 1u);
    std::string bytes = testenv::ReadFile(undoFile);
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    EXPECT_NE(text.find(L"\r\n[HKEY_LOCAL_MACHINE\\" + entry + L"]\r\n\"DisplayName\"=\"" + name + L"\"\r\n"),
              std::wstring::npos);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, entry.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, entry.c_str());
    RemoveUndoFiles(undoFolder, kUndoFiles);
}

namespace {

const char kBusyLine[] = " : Windows Installer: an installation is in progress - waiting up to 600 s [L=5][M=MODULE]";

bool UnifiedLogHolds(const std::string& part) {
    for (const std::wstring& log : Logs(kSetupLogs))
        if (Contains(testenv::ReadFile(log), part))
            return true;
    return false;
}

} // namespace

// While another installation holds the Windows Installer, the launcher waits before it starts the
// installer, and starts it once the installer is free.
TEST_F(KitRun, TheInstallerStartsOnlyOnceTheWindowsInstallerIsFree) {
    std::wstring kit = MakeKit(L"kit");
    PutStandIn(kit + L"\\Sweeper64.exe");  // the real tool would wait as well
    PutRuntimePackage(kit);
    PutPackage(kit, DemoPackage());
    testenv::HeldInstallerMutex installation;
    ASSERT_TRUE(installation.Held());

    testenv::HandleOwner launcher(testenv::StartChild(kit + L"\\Stagehand.exe", L"/APP /v/qn"));
    ASSERT_TRUE(launcher.IsValid());
    EXPECT_TRUE(testenv::WaitUntil([] { return UnifiedLogHolds(kBusyLine); }, kLauncherPatienceMs));
    EXPECT_EQ(WaitForSingleObject(launcher.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the launcher did not wait";
    EXPECT_FALSE(DemoProductInstalled()) << "the installer ran while the Windows Installer was busy";
    EXPECT_NE(StandInRecord(kit + L"\\Sweeper64.exe"), L"");
    EXPECT_NE(RuntimePackageRecord(kit), L"") << "the wait comes after the runtime package";

    installation.Release();
    ASSERT_EQ(WaitForSingleObject(launcher.Get(), kLauncherPatienceMs), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exitCode = 1;
    GetExitCodeProcess(launcher.Get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(DemoProductInstalled());
    std::vector<std::string> waits = LinesWith(LauncherLines(TheUnifiedLog()), " : Windows Installer: ");
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_TRUE(Contains(waits[0], kBusyLine));
    EXPECT_TRUE(std::regex_search(waits[1], std::regex(" : Windows Installer: free after [0-9]+ s \\[L=5\\]")))
        << waits[1];
}

// When the wait runs out, the installer is started anyway and answers for itself; a preview
// waits for nothing and says that a real run would wait.
TEST_F(KitRun, ABusyWindowsInstallerDelaysTheInstallerAtMostForTheWait) {
    struct Case {
        const char* what;
        const wchar_t* launcher;  // a test build in the fixture folder; null: the kit's own
        const wchar_t* arguments;
        std::vector<std::string> lines;  // the launcher's lines about the Windows Installer
        bool installs;
    };
    const Case cases[] = {
        {"the wait runs out (a test build: 1 s)", L"short-wait-launcher\\Stagehand.exe", L"/APP /v/qn",
         {" : Windows Installer: an installation is in progress - waiting up to 1 s [L=5][M=MODULE]",
          " : Windows Installer: still busy after 1 s - the installer runs anyway [L=5][M=MODULE]"},
         true},
        {"a preview", nullptr, L"/APP /preview /v/qn",
         {" : Preview: an installation is in progress now - a real run would wait up to 600 s [L=5][M=MODULE]"},
         false},
    };
    testenv::HeldInstallerMutex installation;
    ASSERT_TRUE(installation.Held());
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveLogs(kSetupLogs);
        std::wstring kit = MakeKit(L"kit" + std::to_wstring(++number));
        if (c.launcher)
            ReplaceLauncher(kit, testenv::FixturePath(c.launcher));
        PutStandIn(kit + L"\\Sweeper64.exe");
        PutRuntimePackage(kit);
        PutPackage(kit, DemoPackage());

        testenv::ChildResult run = RunLauncher(kit, c.arguments);

        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        // Wine's installer does not wait for the mutex: it installs, and its 0 is the launcher's.
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(DemoProductInstalled(), c.installs);
        std::vector<std::string> lines = LauncherLines(TheUnifiedLog());
        std::vector<std::string> shown;
        for (const std::string& line : lines)
            if (Contains(line, " : Windows Installer: ") || Contains(line, " : Preview: an installation"))
                shown.push_back(line.substr(line.find(" : ")));
        EXPECT_EQ(shown, c.lines);
        if (DemoProductInstalled())
            UninstallDemoProduct();
    }
}
