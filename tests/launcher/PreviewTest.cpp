#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FileSnapshot.h"
#include "LauncherKit.h"
#include "Registry.h"
#include "RegistrySnapshot.h"
#include "TestEnvironment.h"

// "/preview": the launcher decides everything as a real run does, starts the cleanup tool with
// "/preview" and nothing else, logs what the real run would run, copy and delete, and changes
// nothing on the machine.

using namespace launchertest;
using testenv::Exists;

namespace {

const wchar_t kSetupLogs[] = L"TaviSetupLog.*.txt";
const char kLauncherLineEnd[] = " [L=5][M=MODULE]";
const char kOpeningLine[] = "Preview: the launcher changes nothing on this machine; only the cleanup tool runs, with /preview";
const char kPreviewPrefix[] = " : Preview: ";
const DWORD kLauncherPatienceMs = 180000;

const wchar_t kAgent64[] = L"C:\\Program Files\\Common Files\\Orvane Corporation\\TaviAgent";
const wchar_t kAgent32[] = L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation\\TaviAgent";
const wchar_t kUpdateInfoFolder[] = L"C:\\ProgramData\\Orvane\\OrvaneServicesManagerKPZ\\updateinfo";
const wchar_t kUpdateInfoName[] = L"7c2e9f41-58d3-4b0a-9e6c-31fa5d82b097.xml";
const wchar_t kUndoFiles[] = L"Sweeper.*.undo.reg";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

std::string Show(const std::vector<std::string>& lines) {
    std::string shown;
    for (const std::string& line : lines)
        shown += "\n  " + line;
    return shown;
}

std::string Show(const std::vector<std::wstring>& texts) {
    std::vector<std::string> lines;
    for (const std::wstring& text : texts)
        lines.push_back(testenv::Narrow(text));
    return Show(lines);
}

// The one log a run leaves; fails the test unless there is exactly one.
std::vector<std::string> TheUnifiedLog() {
    std::vector<std::wstring> logs = Logs(kSetupLogs);
    EXPECT_EQ(logs.size(), 1u) << "a launcher run must leave exactly one TaviSetupLog file";
    if (logs.empty())
        return std::vector<std::string>();
    return testenv::SplitLines(testenv::ReadFile(logs.back()));
}

// The launcher's preview lines, each as the text after the line's time stamp and before its tags.
std::vector<std::string> PreviewLines(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        size_t at = line.find(kPreviewPrefix);
        size_t end = line.rfind(kLauncherLineEnd);
        if (at != std::string::npos && end != std::string::npos && end > at)
            found.push_back(line.substr(at + 3, end - at - 3));
    }
    return found;
}

using cleanuptest::FileSnapshot;
using cleanuptest::SnapshotFiles;

std::vector<std::string> Differences(const FileSnapshot& before, const FileSnapshot& after) {
    return cleanuptest::FileDifferences(before, after);
}

testenv::ChildResult RunWithDescendants(const std::wstring& kit, const std::wstring& arguments) {
    testenv::ChildOptions options;
    options.asDebuggee = true;
    options.debugDescendants = true;
    options.timeoutMs = kLauncherPatienceMs;
    return testenv::RunChild(kit + L"\\Stagehand.exe", arguments, options);
}

// The installer command of a run, as it went to the debugger output; empty when none went there.
std::wstring InstallerCommandSent(const testenv::ChildResult& run) {
    for (const std::wstring& text : run.debugOutput)
        if (text.rfind(L"msiexec ", 0) == 0)
            return text;
    return std::wstring();
}

bool AnyMentions(const std::vector<std::wstring>& texts, const std::wstring& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::wstring& text) { return Contains(testenv::Lower(text), part); });
}

void ForgetRecord(const std::wstring& standIn) { DeleteFileW((standIn + L".log").c_str()); }

class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveLogs(kSetupLogs);
        RemoveProductFolders();
    }
    void TearDown() override {
        if (DemoProductInstalled())
            UninstallDemoProduct();
        RemoveProductFolders();
        RemoveLogs(kSetupLogs);
    }
};

} // namespace

// With stand-ins for the cleanup tool and the runtime package: the real run of the same switches
// shows what the preview must name.
TEST_F(Preview, AppPreviewStartsOnlyTheCleanupToolsPreviewAndNamesWhatTheRealRunWouldRun) {
    struct Case {
        const char* what;
        const wchar_t* switches;         // of the real run
        const wchar_t* previewSwitches;  // the same with "/preview" somewhere
        bool productThere;               // TaviApp.exe installed: no runtime package
    } cases[] = {
        {"install", L"/APP /v/qn", L"/APP /preview /v/qn", false},
        {"removal of an installed product", L"/APP /x /v\"/qn REBOOT=ReallySuppress\"",
         L"/PREVIEW /APP /x /v\"/qn REBOOT=ReallySuppress\"", true},
        {"32-bit package, two parameters", L"/APP32 /v/qn /vALLUSERS=1", L"/APP32 /v/qn /vALLUSERS=1 /Preview", false},
        {"silent install over an installed product", L"/APP /s /v/qn", L"/s /APP /v/qn /preview", true},
    };
    int number = 0;
    for (const Case& c : cases) {
        RemoveProductFolders();
        if (c.productThere)
            PlaceApp(testenv::kInstalledApp);
        std::wstring kit = MakeKit(L"preview" + std::to_wstring(++number));
        const std::wstring tool = kit + L"\\Sweeper64.exe";
        const std::wstring runtime = kit + L"\\vcredist_x64.exe";
        PutStandIn(tool);
        PutRuntimePackage(kit);

        // The real run: no package in the kit, so the installer ends at once.
        RemoveLogs(kSetupLogs);
        testenv::ChildResult real = RunWithDescendants(kit, c.switches);
        ASSERT_TRUE(real.started) << c.what;
        // The command less the installer log beside the real run's unified log.
        const std::wstring realCommand = testenv::BuiltPartOf(InstallerCommandSent(real));
        ASSERT_FALSE(realCommand.empty()) << c.what << ": the real run sent no installer command";
        ASSERT_TRUE(AnyMentions(real.descendantCommandLines, L"msiexec")) << c.what << ": the real run ran no installer";
        ASSERT_EQ(ArgumentsRecorded(StandInRecord(tool)), " \r\n") << c.what;
        ASSERT_EQ(ArgumentsRecorded(RuntimePackageRecord(kit)), c.productThere ? "" : " /q\r\n") << c.what;
        ForgetRecord(tool);
        ForgetRecord(runtime);

        RemoveLogs(kSetupLogs);
        testenv::ChildResult run = RunWithDescendants(kit, c.previewSwitches);
        ASSERT_TRUE(run.started) << c.what << " start error " << run.startError;
        EXPECT_FALSE(run.timedOut) << c.what;
        EXPECT_EQ(run.exitCode, 0u) << c.what;
        // The cleanup tool ran with exactly "/preview"; nothing else ran.
        EXPECT_EQ(ArgumentsRecorded(StandInRecord(tool)), " /preview\r\n") << c.what;
        EXPECT_EQ(StandInRecord(runtime), L"") << c.what << ": the runtime package ran";
        EXPECT_FALSE(AnyMentions(run.descendantCommandLines, L"msiexec"))
            << c.what << ": the installer ran:" << Show(run.descendantCommandLines);
        EXPECT_EQ(run.descendantCommandLines.size(), 1u) << c.what << Show(run.descendantCommandLines);
        // The debugger output is the real run's only.
        EXPECT_FALSE(AnyMentions(run.debugOutput, L"msiexec")) << c.what << Show(run.debugOutput);

        const std::string quotedTool = "\"" + testenv::Narrow(tool) + "\"";
        std::vector<std::string> expected = {
            kOpeningLine,
            "Preview: cleanup tool started to preview: " + quotedTool + " /preview",
            "Preview: cleanup tool's list of what it would delete: " + testenv::Narrow(testenv::ProgramData()) +
                "\\Sweeper.*.preview.reg",
            c.productThere ? "Preview: would skip the runtime package, the product is installed: " +
                                 testenv::Narrow(testenv::kInstalledApp)
                           : "Preview: would run the runtime package: \"" + testenv::Narrow(runtime) + "\" /q",
            "Preview: would run the installer: " +
                testenv::Narrow(testenv::WithInstallerLog(realCommand, InstallerLogOf(testenv::OnlyLogPath(kSetupLogs)))),
        };
        EXPECT_EQ(PreviewLines(TheUnifiedLog()), expected) << c.what;
    }
}

// Where Windows refuses the plain start for want of administrator rights (a test build of the
// launcher plays that), the tool started again through the elevation prompt still previews.
TEST_F(Preview, CleanupToolStartedThroughThePromptStillPreviews) {
    std::wstring kit = MakeKit(L"elevatedpreview");
    ReplaceLauncher(kit, testenv::FixturePath(L"refused-elevation\\Stagehand.exe"));
    const std::wstring tool = kit + L"\\Sweeper64.exe";
    PutStandIn(tool);
    PutRuntimePackage(kit);

    testenv::ChildResult run = RunWithDescendants(kit, L"/APP /preview /v/qn");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(AnyMentions(run.debugOutput, L"refused the start with 740")) << "the test launcher refused nothing";
    // The prompt's start hands on the log pipe's run part only when the run has one of its own.
    const std::string recorded = ArgumentsRecorded(StandInRecord(tool));
    EXPECT_TRUE(recorded == " /preview\r\n" || recorded.rfind(" /preview /logrun:", 0) == 0) << recorded;
    EXPECT_FALSE(AnyMentions(run.descendantCommandLines, L"msiexec")) << Show(run.descendantCommandLines);
    EXPECT_EQ(StandInRecord(kit + L"\\vcredist_x64.exe"), L"");
}

namespace {

void PutOldAgentFiles(const std::wstring& folder) {
    testenv::WriteFile(folder + L"\\fwv001.dll", "old");
    testenv::WriteFile(folder + L"\\fwv00old\\inner.txt", "old");
    testenv::WriteFile(folder + L"\\keep.txt", "not an agent file");
}

// What "/FW /x" would delete in one tree, in the order the deletion goes: a folder's contents
// before the folder.
std::vector<std::string> OldAgentFilesDeleted(const std::wstring& folder) {
    const std::string at = testenv::Narrow(folder);
    return {"Preview: would delete File: " + at + "\\fwv001.dll",
            "Preview: would delete File: " + at + "\\fwv00old\\inner.txt",
            "Preview: would delete Folder: " + at + "\\fwv00old"};
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

TEST_F(Preview, AgentFilesPreviewNamesEachItemAndChangesNothing) {
    const std::wstring updateInfo = std::wstring(kUpdateInfoFolder) + L"\\" + kUpdateInfoName;
    struct Case {
        const char* what;
        const wchar_t* switches;
        const wchar_t* app;    // where TaviApp.exe is installed; null: nowhere
        bool agent32Exists;    // the 32-bit tree's agent folder
        bool kitHasUpdateInfo;
    } cases[] = {
        {"refresh in the 32-bit tree with update info", L"/FW /preview",
         L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe", true, true},
        {"refresh into a missing agent folder", L"/FW /PREVIEW",
         L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe", false, false},
        {"removal from both trees", L"/FW /x /preview", nullptr, true, true},
        {"no product: nothing to refresh", L"/preview /FW", nullptr, true, true},
    };
    int number = 0;
    for (const Case& c : cases) {
        RemoveProductFolders();
        RemoveLogs(kSetupLogs);
        testenv::RemoveTree(kAgent32);
        testenv::RemoveTree(kAgent64);
        if (c.app)
            PlaceApp(c.app);
        testenv::MakeDirs(L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation");
        if (c.agent32Exists)
            PutOldAgentFiles(kAgent32);
        PutOldAgentFiles(kAgent64);
        testenv::WriteFile(updateInfo, "old info");
        std::wstring kit = MakeKit(L"agentpreview" + std::to_wstring(++number));
        testenv::WriteFile(kit + L"\\fwv002.dll", "new");
        testenv::WriteFile(kit + L"\\fwv00new\\deep\\inner.txt", "new");
        if (c.kitHasUpdateInfo)
            testenv::WriteFile(kit + L"\\" + kUpdateInfoName, "new info");
        const std::vector<std::wstring> roots = {L"C:\\Program Files\\Common Files\\Orvane Corporation",
                                                 L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation",
                                                 L"C:\\ProgramData\\Orvane", kit};
        FileSnapshot before = SnapshotFiles(roots);

        testenv::ChildResult run = RunLauncher(kit, c.switches);
        ASSERT_TRUE(run.started) << c.what;
        EXPECT_EQ(run.exitCode, 0u) << c.what;
        EXPECT_EQ(Differences(before, SnapshotFiles(roots)), std::vector<std::string>()) << c.what;

        const std::string k = testenv::Narrow(kit);
        const std::string agent = testenv::Narrow(kAgent32);
        std::vector<std::string> expected;
        if (!c.app && Contains(std::wstring(c.switches), L"/x")) {
            expected = OldAgentFilesDeleted(kAgent64);
            std::vector<std::string> other = OldAgentFilesDeleted(kAgent32);
            expected.insert(expected.end(), other.begin(), other.end());
        } else if (c.app) {
            if (c.agent32Exists)
                expected = OldAgentFilesDeleted(kAgent32);
            else
                expected.push_back("Preview: would create Folder: " + agent);
            expected.push_back("Preview: would copy File: " + k + "\\fwv002.dll to " + agent + "\\fwv002.dll");
            expected.push_back("Preview: would copy Folder: " + k + "\\fwv00new to " + agent + "\\fwv00new");
            expected.push_back("Preview: would copy Folder: " + k + "\\fwv00new\\deep to " + agent + "\\fwv00new\\deep");
            expected.push_back("Preview: would copy File: " + k + "\\fwv00new\\deep\\inner.txt to " + agent +
                               "\\fwv00new\\deep\\inner.txt");
            if (c.kitHasUpdateInfo) {
                expected.push_back("Preview: would delete File: " + testenv::Narrow(updateInfo));
                expected.push_back("Preview: would copy File: " + k + "\\" + testenv::Narrow(kUpdateInfoName) + " to " +
                                   testenv::Narrow(updateInfo));
            }
        }
        std::vector<std::string> lines = TheUnifiedLog();
        std::vector<std::string> previewed = PreviewLines(lines);
        ASSERT_FALSE(previewed.empty()) << c.what;
        EXPECT_EQ(previewed.front(), kOpeningLine) << c.what;
        previewed.erase(previewed.begin());
        // Within a folder the system lists items in its own order; a folder's contents still
        // come before the folder when it is deleted.
        EXPECT_EQ(Sorted(previewed), Sorted(expected)) << c.what << Show(previewed);
        for (size_t i = 0; i < previewed.size(); ++i)
            if (Contains(previewed[i], "would delete Folder: ") && Contains(previewed[i], "fwv00old")) {
                ASSERT_GT(i, 0u);
                EXPECT_TRUE(Contains(previewed[i - 1], "fwv00old\\inner.txt")) << c.what << Show(previewed);
            }
        // And nothing was really deleted.
        for (const std::string& line : lines)
            EXPECT_FALSE(Contains(line, " : Delete File: ") || Contains(line, " : Delete Folder: ")) << c.what << ": " << line;
    }
}

// The real kit, its own cleanup tool included, on a machine with the demo product installed or
// not: the registry (both views) and the product's places in the file system stay as they were.
TEST_F(Preview, RealKitPreviewChangesNothing) {
    const std::vector<std::wstring> keys = {
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer",
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
        L"SOFTWARE\\Classes\\Installer",
        L"SOFTWARE\\Orvane Corporation",
        L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Installer",
        L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
        L"SOFTWARE\\Wow6432Node\\Orvane Corporation",
    };
    struct Case {
        const char* what;
        bool installed;
        bool leftover;  // an earlier installation's Add/Remove Programs entry, which the cleanup deletes
        const wchar_t* switches;
    } cases[] = {
        {"install, nothing installed", false, false, L"/APP /preview /v/qn"},
        {"removal, nothing installed", false, false, L"/APP /x /preview /v/qn"},
        {"install over the installed product", true, false, L"/APP /preview /v/qn"},
        {"removal of the installed product", true, false, L"/APP /x /preview /v/qn"},
        {"32-bit package over the installed product", true, false, L"/APP32 /preview /v/qn"},
        {"install, a leftover to clean up", false, true, L"/APP /preview /v/qn"},
        {"removal of the installed product, a leftover to clean up", true, true, L"/APP /x /preview /v/qn"},
    };
    const std::wstring leftover =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{D0000000-1111-4222-8333-0000000000C7}";
    std::wstring kit = MakeKit(L"realpreview");
    PutPackage(kit, DemoPackage());
    PutRuntimePackage(kit);
    for (const Case& c : cases) {
        if (c.installed && !DemoProductInstalled()) {
            RemoveLogs(kSetupLogs);
            // When it fails, the run's log tells why (the installer's own lines among its own).
            ASSERT_EQ(RunLauncher(kit, L"/APP /v/qn").exitCode, 0u)
                << c.what << ": the demo product did not install; its log:" << Show(TheUnifiedLog());
        }
        if (!c.installed && DemoProductInstalled())
            UninstallDemoProduct();
        ASSERT_EQ(DemoProductInstalled(), c.installed) << c.what;
        // One real cleanup first, so that the machine holds nothing for the cleanup to change:
        // what the preview run changes is then the launcher's doing, or its preview's.
        ASSERT_TRUE(testenv::RunChild(kit + L"\\Sweeper64.exe", L"").started) << c.what;
        cleanuptest::RemoveUndoFiles();
        if (c.leftover) {
            ASSERT_TRUE(testenv::SetString(leftover, L"DisplayName", L"Orvane(R) Tavi")) << c.what;
        }
        ForgetRecord(kit + L"\\vcredist_x64.exe");
        RemoveLogs(kSetupLogs);
        std::vector<std::wstring> roots = cleanuptest::ProductTrees();
        roots.insert(roots.end(), {kit, L"C:\\Program Files\\Common Files\\Orvane Corporation",
                                   L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation",
                                   L"C:\\ProgramData\\Orvane"});
        const std::vector<std::wstring> undoFilesBefore = testenv::ListFiles(testenv::ProgramData(), kUndoFiles);
        cleanuptest::RegistrySnapshot registryBefore = cleanuptest::Snapshot(keys);
        FileSnapshot filesBefore = SnapshotFiles(roots);

        testenv::ChildResult run = RunWithDescendants(kit, c.switches);
        ASSERT_TRUE(run.started) << c.what;
        EXPECT_FALSE(run.timedOut) << c.what;
        EXPECT_EQ(run.exitCode, 0u) << c.what;
        EXPECT_EQ(cleanuptest::Differences(registryBefore, cleanuptest::Snapshot(keys)), std::vector<std::string>())
            << c.what;
        EXPECT_EQ(Differences(filesBefore, SnapshotFiles(roots)), std::vector<std::string>()) << c.what;
        EXPECT_EQ(testenv::ListFiles(testenv::ProgramData(), kUndoFiles), undoFilesBefore) << c.what;
        EXPECT_EQ(DemoProductInstalled(), c.installed) << c.what;
        EXPECT_FALSE(AnyMentions(run.descendantCommandLines, L"msiexec")) << c.what << Show(run.descendantCommandLines);
        EXPECT_FALSE(AnyMentions(run.descendantCommandLines, L"vcredist")) << c.what << Show(run.descendantCommandLines);

        // The cleanup tool's own lines reached the one log, and the launcher named the installer.
        std::vector<std::string> lines = TheUnifiedLog();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return Contains(line, ">>[TaviSmartCleanUp()] [L=5][M=PRE_INST_CLN]");
                                }),
                  1)
            << c.what;
        std::vector<std::string> previewed = PreviewLines(lines);
        ASSERT_FALSE(previewed.empty()) << c.what;
        EXPECT_TRUE(Contains(previewed.back(), "Preview: would run the installer: msiexec ")) << c.what << Show(previewed);
        // The tool's preview foretold the leftover's deletion, and wrote its preview file only then.
        EXPECT_EQ(cleanuptest::PreviewFiles().size(), c.leftover ? 1u : 0u) << c.what;
        cleanuptest::RemovePreviewFiles();
        if (!c.leftover)
            continue;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return Contains(line, "{D0000000-1111-4222-8333-0000000000C7}") &&
                                           Contains(line, "(D)") && Contains(line, "[M=PRE_INST_CLN]");
                                }))
            << c.what;
        // The control: a real cleanup deletes the leftover, so the preview met something to delete.
        ASSERT_TRUE(testenv::RunChild(kit + L"\\Sweeper64.exe", L"").started) << c.what;
        EXPECT_FALSE(testenv::KeyExists(leftover)) << c.what;
        testenv::DeleteKey(leftover);
        cleanuptest::RemoveUndoFiles();
    }
}
