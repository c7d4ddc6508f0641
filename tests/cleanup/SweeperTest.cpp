/*
 * Starts the cleanup tool on a machine prepared for each test, then judges it by its exit code,
 * its log lines and what is left in the registry and on disk. InstalledPackages works with real
 * installer packages, BusyInstaller builds on it with a hand-made registration while the Windows
 * Installer is held, and CommandLine places files and keys itself. RunTool is the usual path: it
 * clears the old logs, runs the program and returns a ToolRun. The tests act on the machine's real
 * folders, keys and log places, so they share that state and depend on SetUp and TearDown to clear
 * it.
 */
#include <windows.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "CleanupTestSupport.h"
#include "GtestSupport.h"
#include "InstallerKeys.h"
#include "InstallerMutex.h"
#include "KitVersion.h"
#include "Msiexec.h"
#include "PackedGuid.h"
#include "ProductPlaces.h"
#include "Registry.h"
#include "RegistrySnapshot.h"
#include "Owners.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "WineDllOverride.h"

// The cleanup tool as the launcher runs it: a child process, its exit code and its own log file.
// This program logs nothing itself, so the tool's log files are the only ones it reads.

using cleanuptest::N;
using cleanuptest::Registration;
using testenv::kMachineSettingsKey;
using testenv::kUserSettingsKey;
using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

namespace {

// A tree of this test's own under the per-user configuration key, which any user may write.
const wchar_t kUserTree[] = L"Software\\Orvane Corporation\\Orvane Tavi\\KitTestDeep";
// Marks the start of the smart cleanup in the log. Tests compare its index with that of other
// lines to show what happened before the cleanup proper, such as the registry dumps, the wait for
// the installer or the removal of all product folders.
const char kScopeEntry[] = ">>[TaviSmartCleanUp()]";
const char kScopeExit[] = "<<[TaviSmartCleanUp()]";

std::wstring Sweeper64() { return testenv::BinPath(L"Sweeper64.exe"); }
std::wstring Sweeper32() { return testenv::BinPath(L"Sweeper32.exe"); }

DWORD Install(const wchar_t* package) { return testenv::InstallPackage(testenv::FixturePath(package)); }

// The result of one finished run. Tests assert `started` before they look at the rest, because the
// exit code and the lines say nothing about a program that did not start.
struct ToolRun {
    bool started;
    DWORD exitCode;
    std::vector<std::string> lines;
};

ToolRun RunTool(const std::wstring& program, const std::wstring& arguments) {
    // Logs of earlier runs go first, so that the messages read below can only come from this run.
    cleanuptest::RemoveRunLogs(program);
    testenv::ChildResult result = testenv::RunChild(program, arguments);
    // An EXPECT, because gtest's ASSERT macros return without a value and so do not compile in a
    // function that returns one. A run that fails here still yields a ToolRun, which is why
    // callers assert `started` themselves.
    EXPECT_TRUE(testenv::Finished(result)) << N(program);
    return ToolRun{result.started, result.exitCode, cleanuptest::LastRunMessages(program)};
}

// A text shorter than `start` gives false: compare takes at most the characters that are there,
// and position 0 is valid even in an empty text.
bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// Builds the log line for a registration entry that the tool deleted: "(D)" stands in the lines of
// removed entries, while those of kept entries begin with "Used". `entry` must have the form in
// which it stands below the key, a packed product code for the installer's keys.
std::string BadLine(const wchar_t* key, const std::wstring& entry) {
    return "Bad TaviInstallGUID:(D) " + N(key) + "\\" + N(entry);
}

// The fixture packages (see tests/fixtures): two installations of the product side by side and
// one foreign product.
const Registration kCurrent = {L"{3F6A9C21-7B4E-4D58-9E13-A2C4B6D8E0F1}", L"Orvane(R) Tavi", L"2.1.39",
                               L"{8D2E4F60-1A3B-4C5D-8E7F-90A1B2C3D4E5}", true};
const Registration kOlder = {L"{C1D2E3F4-A5B6-4C7D-8E9F-0A1B2C3D4E5F}", L"Orvane(R) Tavi", L"2.0.11",
                             L"{5E6F7A8B-9C0D-4E1F-A2B3-C4D5E6F7A8B9}", true};
const Registration kUnrelated = {L"{7A8B9C0D-1E2F-4A3B-8C4D-5E6F7A8B9C0D}", L"Halden Viewer", L"5.2.0",
                                 L"{9F0A1B2C-3D4E-4F50-8617-28394A5B6C7D}", false};
// A registration left by an earlier 2.1.3, whose version is a text part of 2.1.39.0 and whose
// packed code sorts before the current one's.
const Registration kStale = {L"{5A7B9C10-2D3E-4F50-8A6B-7C8D9E0F1A2B}", L"Orvane(R) Tavi", L"2.1.3",
                             L"{6B8C0D21-3E4F-4A61-9B7C-8D9E0F1A2B3C}", true};
const wchar_t kStaleFolder[] = L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi Stale";
const wchar_t kUnrelatedUpgradeKey[] = L"SOFTWARE\\Classes\\Installer\\UpgradeCodes\\E5D4C3B207F62184A9B3C4D5E6F70819";
const wchar_t* const kCurrentApp = testenv::kInstalledApp;
const wchar_t kOlderFolder[] = L"C:\\Program Files\\Orvane Corporation\\Orvane Velloran";
const wchar_t kUnrelatedFolder[] = L"C:\\Program Files\\Halden Software";

class InstalledPackages : public ::testing::Test {
protected:
    void SetUp() override { testenv::RemoveProductFolders(); }
    void TearDown() override {
        // Goes through all four products whichever of them the test installed, and ignores the
        // results. The uninstall comes before Unregister because the Windows Installer needs the
        // registration to find what it has to remove; Unregister then clears what a failed or
        // partly cleaned installation left behind.
        for (const Registration* r : {&kCurrent, &kOlder, &kUnrelated, &kStale}) {
            testenv::UninstallProduct(r->productCode);
            cleanuptest::Unregister(*r);
        }
        testenv::DeleteKey(kUnrelatedUpgradeKey);
        testenv::RemoveProductFolders();
        testenv::RemoveTree(kUnrelatedFolder);
        testenv::RemoveTree(kStaleFolder);
        cleanuptest::RemoveRunLogs(Sweeper64());
        cleanuptest::RemoveUndoFiles();
    }
};

} // namespace

TEST_F(InstalledPackages, KeepsTheInstallationInUseAndRemovesTheOther) {
    ASSERT_EQ(Install(L"TaviCurrent.msi"), 0u);
    ASSERT_EQ(Install(L"TaviOlder.msi"), 0u);
    ASSERT_EQ(Install(L"Unrelated.msi"), 0u);
    // The starting point has to be complete: an older product that was never fully registered
    // would make the empty list expected after the run prove nothing.
    for (const Registration* r : {&kCurrent, &kOlder, &kUnrelated})
        ASSERT_EQ(cleanuptest::PlacesOf(*r), cleanuptest::AllPlacesOf(*r)) << "installed: " << N(r->productCode);
    std::wstring unrelatedCode = testenv::Packed(kUnrelated.productCode);
    ASSERT_TRUE(testenv::ValueExists(kUnrelatedUpgradeKey, unrelatedCode));

    ToolRun run = RunTool(Sweeper64(), L"");

    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(cleanuptest::PlacesOf(kCurrent), cleanuptest::AllPlacesOf(kCurrent));
    // An empty list means that the older product is left in none of the places that were all
    // filled before the run.
    EXPECT_EQ(cleanuptest::PlacesOf(kOlder), std::vector<std::string>());
    EXPECT_EQ(cleanuptest::PlacesOf(kUnrelated), cleanuptest::AllPlacesOf(kUnrelated));
    EXPECT_TRUE(testenv::ValueExists(kUnrelatedUpgradeKey, unrelatedCode));
    EXPECT_TRUE(testenv::Exists(kCurrentApp));
    EXPECT_FALSE(testenv::Exists(kOlderFolder));
    EXPECT_TRUE(testenv::Exists(std::wstring(kUnrelatedFolder) + L"\\Viewer\\HaldenViewer.exe"));

    std::wstring current = testenv::Packed(kCurrent.productCode);
    std::wstring older = testenv::Packed(kOlder.productCode);
    std::wstring olderComponent =
        std::wstring(testenv::kComponentsKey) + L"\\" + testenv::Packed(kOlder.componentCode);
    // Compared as a set: order and additional lines do not matter, but each line here needs a line
    // of its own in the log. The older product has to appear once for each place it was registered
    // in, by packed code except under the Uninstall key, where the code keeps its braces.
    const std::vector<std::string> expected = {
        "TaviApp.exe found: " + N(kCurrentApp),
        "TaviApp.exe version: 2.1.39.0",
        "Delete Folder: " + N(kOlderFolder),
        "Used TaviInstallGUID: " + N(testenv::kProductsKey) + "\\" + N(current),
        BadLine(testenv::kProductsKey, older),
        BadLine(testenv::kAdvertisedKey, older),
        BadLine(testenv::kClassesUpgradeKey, older),
        BadLine(testenv::kInstallerUpgradeKey, older),
        "Bad TaviRegKey:(D) " + N(olderComponent) + "\\" + N(older),
        BadLine(testenv::kFeaturesKey, older),
        "Bad TaviUninstallGUID:(D) " + N(testenv::kUninstallKey) + "\\" + N(kOlder.productCode),
        "Used TaviUninstallGUID: " + N(testenv::kUninstallKey) + "\\" + N(kCurrent.productCode),
    };
    EXPECT_THAT(run.lines, IsSupersetOf(expected));
    // The foreign product must not even be mentioned by its packed code. Each also accepts an
    // empty list, so this check relies on the one above to show that there are lines at all.
    EXPECT_THAT(run.lines, Each(Not(HasSubstr(N(unrelatedCode)))));

    // What the tool kept is still a whole installation.
    EXPECT_EQ(testenv::UninstallProduct(kCurrent.productCode), 0u);
    EXPECT_FALSE(testenv::Exists(kCurrentApp));
    EXPECT_EQ(cleanuptest::PlacesOf(kCurrent), std::vector<std::string>());
}

// The installed product ends as a whole installation: its program, every registration, and the
// Windows Installer can still remove it.
void ExpectCurrentIntactAndRemovable() {
    // Call this last in a test, since it uninstalls the product it checks. The checks before the
    // uninstall show that nothing was lost, and those after it that the kept registration was good
    // enough for the Windows Installer to remove everything.
    EXPECT_TRUE(testenv::Exists(kCurrentApp));
    EXPECT_EQ(cleanuptest::PlacesOf(kCurrent), cleanuptest::AllPlacesOf(kCurrent));
    EXPECT_EQ(testenv::UninstallProduct(kCurrent.productCode), 0u);
    EXPECT_FALSE(testenv::Exists(kCurrentApp));
    EXPECT_EQ(cleanuptest::PlacesOf(kCurrent), std::vector<std::string>());
}

TEST_F(InstalledPackages, AStaleRegistrationWhoseVersionIsPartOfTheProgramsGoesAlone) {
    ASSERT_EQ(Install(L"TaviCurrent.msi"), 0u);
    ASSERT_EQ(Install(L"TaviStale.msi"), 0u);
    // Guards the premise of the test, that the stale code sorts first. Packing reverses the digits
    // of the first group, so 5A7B9C10 becomes 01C9B7A5 and 3F6A9C21 becomes 12C9A6F3. Fixture
    // codes changed without regard to this order would fail here instead of quietly testing
    // something else.
    ASSERT_LT(testenv::Packed(kStale.productCode), testenv::Packed(kCurrent.productCode));
    ASSERT_EQ(cleanuptest::PlacesOf(kStale), cleanuptest::AllPlacesOf(kStale));

    ToolRun run = RunTool(Sweeper64(), L"");

    ASSERT_TRUE(run.started);
    EXPECT_EQ(cleanuptest::PlacesOf(kStale), std::vector<std::string>());
    EXPECT_THAT(run.lines, Contains(BadLine(testenv::kProductsKey, testenv::Packed(kStale.productCode))));
    ExpectCurrentIntactAndRemovable();
}

TEST_F(InstalledPackages, ALeftoverProgramInAnEarlierPlaceIsNotTakenForTheInstallationInUse) {
    ASSERT_EQ(Install(L"TaviCurrent.msi"), 0u);
    cleanuptest::PlaceApp(1, L"2.0.11.0");  // unregistered, in Program Files (x86)

    ToolRun run = RunTool(Sweeper64(), L"");

    ASSERT_TRUE(run.started);
    const std::vector<std::string> expected = {
        "TaviApp.exe found: " + N(kCurrentApp),
        "TaviApp.exe version: 2.1.39.0",
        "TaviApp.exe also found: " + N(testenv::kAppExeLocations[0]) +
            " (version 2.0.11.0) - not the installation in use",
        "Used TaviInstallGUID: " + N(testenv::kProductsKey) + "\\" + N(testenv::Packed(kCurrent.productCode)),
    };
    EXPECT_THAT(run.lines, IsSupersetOf(expected));
    // PlaceApp counts locations from 1 and the array from 0, so the program placed at location 1
    // is entry 0 here. The leftover is reported and also deleted, although its folder comes
    // earlier in the list than the one in use.
    EXPECT_FALSE(testenv::Exists(testenv::kAppExeLocations[0]));
    ExpectCurrentIntactAndRemovable();
}

namespace {

const char kBusyLine[] = "Windows Installer: an installation is in progress - waiting up to 600 s";

// A cleanup that has something to do: an older registration of the product and a leftover
// program folder, both gone after a real run.
const Registration kLeftover = {L"{D0000000-1111-4222-8333-000000000024}", L"Orvane(R) Tavi", L"2.0.11",
                                L"{D0000000-1111-4222-8333-000000000124}", true};

// Prepares a machine on which a real run would certainly delete something, so that an unchanged
// machine shows that the tool held back. The registration is written directly and no package is
// installed, which leaves the installer mutex to the tests.
class BusyInstaller : public InstalledPackages {
protected:
    void SetUp() override {
        InstalledPackages::SetUp();
        cleanuptest::Register(kLeftover);
        cleanuptest::PlaceApp(2, L"2.1.39.0");
        testenv::WriteFile(std::wstring(kOlderFolder) + L"\\leftover.dat", "old");
        // The waiting test starts the tool itself and not through RunTool, and polls the log while
        // the tool runs. An old log with the same busy line would end that polling too early.
        cleanuptest::RemoveRunLogs(Sweeper64());
    }
    void TearDown() override {
        // The base class knows neither this registration nor the logs of the short-wait build, so
        // both are removed here before its own TearDown runs.
        cleanuptest::Unregister(kLeftover);
        cleanuptest::RemoveRunLogs(ShortWaitSweeper());
        InstalledPackages::TearDown();
    }
    static std::wstring ShortWaitSweeper() { return testenv::FixturePath(L"short-wait\\Sweeper64.exe"); }
    // Looks at the two things that a real run removes, the older registration and the leftover
    // folder. Both must be whole: a registration missing from a single place already counts as a
    // change.
    bool NothingChanged() const {
        return cleanuptest::PlacesOf(kLeftover) == cleanuptest::AllPlacesOf(kLeftover) &&
               testenv::Exists(kOlderFolder);
    }
};

} // namespace

// The cleanup changes nothing while another installation holds the Windows Installer, and goes
// on once it is free.
TEST_F(BusyInstaller, TheCleanupWaitsUntilTheInstallerIsFree) {
    testenv::HeldInstallerMutex installation;
    ASSERT_TRUE(installation.Held());
    testenv::HandleOwner tool(testenv::StartChild(Sweeper64(), L""));
    ASSERT_TRUE(tool.IsValid());
    // The busy line in the log shows that the tool has reached its wait. Only from then on do the
    // next two checks mean anything; before it, a tool that ignores the mutex could look the same
    // simply because it was still starting.
    EXPECT_TRUE(testenv::WaitUntil(
        [] { return cleanuptest::IndexOf(cleanuptest::LastRunMessages(Sweeper64()), kBusyLine) >= 0; }, 60000));
    // A timeout of 0 asks for the state without waiting: WAIT_TIMEOUT means that the process is
    // still running.
    EXPECT_EQ(WaitForSingleObject(tool.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the tool did not wait";
    EXPECT_TRUE(NothingChanged());

    installation.Release();
    ASSERT_EQ(WaitForSingleObject(tool.Get(), 120000), static_cast<DWORD>(WAIT_OBJECT_0));
    // Starts as a failure, so that a GetExitCodeProcess call that fails and leaves it untouched
    // cannot pass as exit code 0.
    DWORD exitCode = 1;
    GetExitCodeProcess(tool.Get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
    std::vector<std::string> lines = cleanuptest::LastRunMessages(Sweeper64());
    int busy = cleanuptest::IndexOf(lines, kBusyLine);
    int free = -1;
    // Matched by pattern because the number of seconds depends on the machine. `free` stays -1
    // when there is no such line, and the comparison with busy + 1 then fails.
    for (size_t i = 0; i < lines.size(); ++i)
        if (std::regex_match(lines[i], std::regex("Windows Installer: free after [0-9]+ s")))
            free = static_cast<int>(i);
    // Each dump writes at least one line, at index 0 and 1 at the earliest, so the busy line can
    // stand at 2 or later. The three lines must follow each other directly: with busy at 2, free
    // is 3 and the cleanup's entry is 4, which leaves no room for work done during the wait.
    EXPECT_GE(busy, 2) << "after the two registry dumps";
    EXPECT_EQ(free, busy + 1);
    EXPECT_EQ(cleanuptest::IndexOf(lines, kScopeEntry), free + 1);
    EXPECT_EQ(cleanuptest::PlacesOf(kLeftover), std::vector<std::string>());
    EXPECT_FALSE(testenv::Exists(kOlderFolder));
}

// When the installer stays busy for the whole wait, the tool changes nothing and ends with 0; a
// preview waits for nothing and says that a real run would wait.
TEST_F(BusyInstaller, AnInstallerBusyForTheWholeWaitLeavesTheMachineAsItIs) {
    struct Case {
        const char* what;
        std::wstring program;
        const wchar_t* arguments;
        std::vector<std::string> lines;  // the lines after the two dumps
        bool endsThere;
    };
    const Case cases[] = {
        {"the wait runs out (a test build: 1 s)", ShortWaitSweeper(), L"",
         {"Windows Installer: an installation is in progress - waiting up to 1 s",
          "Windows Installer: still busy after 1 s - nothing is changed"},
         true},
        {"a preview", Sweeper64(), L"/preview",
         {"Preview: an installation is in progress now - a real run would wait up to 600 s", kScopeEntry},
         false},
    };
    testenv::HeldInstallerMutex installation;
    ASSERT_TRUE(installation.Held());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run = RunTool(c.program, c.arguments);

        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_TRUE(NothingChanged());
        int at = cleanuptest::IndexOf(run.lines, c.lines.front());
        // At least 1, so that the line before it, read next, exists.
        ASSERT_GE(at, 1);
        EXPECT_THAT(run.lines[at - 1], HasSubstr("HKEY_0x80000002\\SOFTWARE\\Orvane Corporation\\Orvane Tavi"))
            << "right after the dumps";
        std::vector<std::string> after(run.lines.begin() + at, run.lines.end());
        // The preview goes on after its expected lines, so only as many as are expected are
        // compared. The run whose wait ran out is compared uncut: any line after "nothing is
        // changed" makes it fail.
        if (!c.endsThere && after.size() > c.lines.size())
            after.resize(c.lines.size());
        EXPECT_EQ(after, c.lines);
        // The line with 600 s belongs to a real run of the normal build. The short-wait build
        // names 1 s and the preview only says what a real run would do, so neither may write it.
        EXPECT_THAT(run.lines, testenv::HasLineIf(false, kBusyLine));
    }
    cleanuptest::RemovePreviewFiles();  // the preview's own file: the next test counts its own
}

// False for any failure to open the key, a refused access as well as a missing key.
bool UserKeyExists(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

TEST_F(InstalledPackages, WhatTheRunDeletedComesBackFromItsUndoFile) {
    ASSERT_EQ(Install(L"TaviCurrent.msi"), 0u);
    ASSERT_EQ(Install(L"TaviOlder.msi"), 0u);
    ASSERT_EQ(Install(L"Unrelated.msi"), 0u);
    // Keys the tool would create empty are made first: creating a key is no deletion.
    for (const std::wstring& key : testenv::CleanupPassKeys())
        testenv::MakeKey(key);
    const cleanuptest::RegistrySnapshot before = cleanuptest::Snapshot(testenv::CleanupPassKeys());
    // Undo files of earlier runs would upset the count of exactly one below, and the wrong one
    // might be imported.
    cleanuptest::RemoveUndoFiles();

    ToolRun run = RunTool(Sweeper64(), L"");

    ASSERT_TRUE(run.started);
    ASSERT_EQ(cleanuptest::PlacesOf(kOlder), std::vector<std::string>());
    std::vector<std::wstring> undoFiles = cleanuptest::UndoFiles();
    ASSERT_EQ(undoFiles.size(), 1u);
    std::wstring text = cleanuptest::ReadUndoText(undoFiles[0]);
    // Files and folders appear only as comment lines, which start with a semicolon and which reg
    // import skips. The import therefore brings back the registry alone, and the comparison below
    // covers only that.
    EXPECT_NE(text.find(L"; deleted file: " + std::wstring(kOlderFolder) + L"\\TaviApp.exe\r\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"; deleted folder: " + std::wstring(kOlderFolder) + L"\r\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"reg import \"" + undoFiles[0] + L"\" /reg:64\r\n"), std::wstring::npos);

    EXPECT_EQ(cleanuptest::RegImport(undoFiles[0], L"/reg:64"), 0u);
    EXPECT_EQ(cleanuptest::Differences(before, cleanuptest::Snapshot(testenv::CleanupPassKeys())),
              std::vector<std::string>());
    // The Windows Installer knows the removed product again, well enough to remove it.
    EXPECT_EQ(testenv::UninstallProduct(kOlder.productCode), 0u);
    EXPECT_EQ(cleanuptest::PlacesOf(kOlder), std::vector<std::string>());
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::RemoveProductFolders();
        // Remembers whether the per-user key was there before the test, so that TearDown removes
        // it only when it came into being during the test.
        hadUserSettings_ = UserKeyExists(kUserSettingsKey);
    }
    void TearDown() override {
        // The contents go first, because RegDeleteKeyW refuses a key that still has subkeys.
        RegDeleteTreeW(HKEY_CURRENT_USER, kUserTree);
        RegDeleteKeyW(HKEY_CURRENT_USER, kUserTree);
        if (!hadUserSettings_)
            RegDeleteKeyW(HKEY_CURRENT_USER, kUserSettingsKey);  // only while it is empty
        testenv::RemoveProductFolders();
        testenv::DeleteKey(kMachineSettingsKey);
        cleanuptest::RemoveRunLogs(Sweeper64());
        cleanuptest::RemoveRunLogs(Sweeper32());
    }

    bool hadUserSettings_ = false;
};

TEST_F(CommandLine, AnyTextHoldingAllRemovesEveryProductFolderFirst) {
    struct Case {
        const wchar_t* arguments;
        bool removesAll;
    };
    // The match is on the letters alone, in any case and at any position: "install" contains "all"
    // at its end and so removes everything, while "/x /s none" does not contain it.
    const Case cases[] = {
        {L"", false}, {L"all", true}, {L"/ALL", true}, {L"install", true}, {L"-aLl", true}, {L"/x /s none", false},
    };
    const std::wstring sharedFolder = testenv::kProductFolders[2];  // kept for the installation at location 2
    for (const Case& c : cases) {
        SCOPED_TRACE("arguments: " + N(c.arguments));
        // Each case starts from the same folders, since a case that removes everything leaves
        // nothing for the next one to find.
        testenv::RemoveProductFolders();
        cleanuptest::PlaceApp(2, L"2.1.39.0");
        testenv::WriteFile(sharedFolder + L"\\shared.dat", "shared");

        ToolRun run = RunTool(Sweeper64(), c.arguments);

        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(testenv::Exists(testenv::kAppExeLocations[1]), !c.removesAll);
        EXPECT_EQ(testenv::Exists(sharedFolder), !c.removesAll);
        int scope = cleanuptest::IndexOf(run.lines, kScopeEntry);
        ASSERT_GE(scope, 2);
        int removal = cleanuptest::IndexOf(run.lines, "Delete Folder: " + N(sharedFolder));
        // True only if the folder went before the smart cleanup began. A missing line gives -1 and
        // a later deletion an index past `scope`, and both count as not removed first.
        EXPECT_EQ(removal >= 0 && removal < scope, c.removesAll);
        // The version can be logged only while a program is left to be found. After a removal of
        // everything the line must be missing, which shows that the removal came before the
        // search.
        EXPECT_THAT(run.lines, testenv::HasLineIf(!c.removesAll, "TaviApp.exe version: 2.1.39.0"));
        EXPECT_EQ(cleanuptest::LastRunBuildVersion(Sweeper64()), KIT_BUILD_VERSION_TEXT);
    }
}

TEST_F(CommandLine, DumpsBothConfigurationKeysFirstAndEndsWithZeroWithoutThem) {
    struct Case {
        bool machineKey;
        const char* machineLine;
    };
    const Case cases[] = {
        {true, "HKEY_0x80000002\\SOFTWARE\\Orvane Corporation\\Orvane Tavi\\"},
        {false, "Could not open HKEY_0x80000002\\SOFTWARE\\Orvane Corporation\\Orvane Tavi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machineLine);
        testenv::DeleteKey(kMachineSettingsKey);
        if (c.machineKey)
            testenv::SetString(kMachineSettingsKey, L"InstallDir", L"C:\\Program Files");

        ToolRun run = RunTool(Sweeper64(), L"");

        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0u);
        ASSERT_GE(run.lines.size(), 3u);
        // The per-user key comes first, then the machine key, then the cleanup.
        EXPECT_TRUE(StartsWith(run.lines[0], "HKEY_0x80000001\\Software\\Orvane Corporation\\Orvane Tavi") ||
                    run.lines[0] == "Could not open HKEY_0x80000001\\Software\\Orvane Corporation\\Orvane Tavi")
            << run.lines[0];
        int machine = cleanuptest::IndexOf(run.lines, c.machineLine);
        EXPECT_GT(machine, 0);
        // Also proves that the cleanup ran: without its entry line the index would be -1, which no
        // machine line can be below.
        EXPECT_LT(machine, cleanuptest::IndexOf(run.lines, kScopeEntry));
    }
}

// A key whose path reaches the formatter's limit of 1,023 characters has a subkey that cannot be
// named whole: the dump reports it and the run goes on to its cleanup.
TEST_F(CommandLine, AConfigurationKeyAtThePathLimitEndsNeitherTheDumpNorTheRun) {
    for (size_t length : {1022u, 1023u}) {
        SCOPED_TRACE(length);
        // Clears the tree of the previous length, whose keys would otherwise be dumped again and
        // spoil the counts.
        RegDeleteTreeW(HKEY_CURRENT_USER, kUserTree);
        std::wstring deep = kUserTree;
        while (deep.size() < length) {
            size_t room = length - deep.size() - 1;
            // Fills the path with names of at most 200 characters, below the registry's limit of
            // 255. The base has 51 characters, so 1022 takes four names of 200 and one of 166.
            // With room for 201, a name of 200 would leave one character, enough for a separator
            // but not for a name after it; 150 is taken instead, and a last name of 50 fits.
            deep += L"\\" + std::wstring(room <= 200 ? room : (room - 200 < 2 ? 150 : 200), L'N');
        }
        ASSERT_EQ(deep.size(), length);
        HKEY key = nullptr;
        // RegCreateKeyExW makes all missing keys along the path, so a single call builds the whole
        // chain.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (deep + L"\\S").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);

        ToolRun run = RunTool(Sweeper64(), L"");

        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0u);
        // The path as far as 1,023 characters hold it. At 1022 the full path has 1024, and the cut
        // loses only the "S" and ends in a backslash; at 1023 it has 1025, and the cut is exactly
        // the parent's own path.
        const std::string cut = N((deep + L"\\S").substr(0, 1023));
        EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "Could not open HKEY_0x80000001\\" + cut), 1);
        EXPECT_THAT(run.lines, Contains("HKEY_0x80000001\\" + N(deep) + "\\"));
        EXPECT_THAT(run.lines, Contains(kScopeEntry));
        EXPECT_THAT(run.lines, Contains(kScopeExit));
        // Where the cut path equals the parent's, a dump that opened it would find the same subkey
        // again and never come to an end. The bound catches such a repetition, as does the count
        // of exactly one above.
        EXPECT_LT(run.lines.size(), 200u);
    }
}

TEST_F(CommandLine, The32BitBuildOnA64BitSystemOnlySaysSo) {
    // Without WMI the system itself is asked, and the tool says that WMI failed.
    struct Case {
        const char* what;
        bool wmiBroken;
        std::vector<std::string> lines;  // error codes shown as "<code>"
    } cases[] = {
        {"WMI answers", false, {"OSx64 detected - RUN Sweeper64.exe"}},
        {"WMI broken", true,
         {"WMI: OSArchitecture query failed - errCode = <code>; GetNativeSystemInfo says 64-bit",
          "OSx64 detected - RUN Sweeper64.exe"}},
    };
    // An entry with the product's name that has no installation behind it, and an old program file
    // placed below: both would be work for a cleanup, so their survival shows that this build does
    // none.
    const std::wstring entry = std::wstring(testenv::kUninstallKey) + L"\\{D0000000-1111-4222-8333-000000000001}";
    for (const Case& c : cases) {
        testenv::SetString(entry, L"DisplayName", L"Orvane(R) Tavi");
        cleanuptest::PlaceApp(2, L"1.0.57.0");

        ToolRun run = {};
        {
            // Held by a pointer because only one case needs the override. The block ends its life
            // right after the run, before the checks and the next case.
            std::unique_ptr<testenv::WineDllOverride> noWmi;
            if (c.wmiBroken)
                noWmi.reset(new testenv::WineDllOverride(L"Sweeper32.exe", L"wbemprox", L""));
            // Run with "all", the argument that removes the most, so that the refusal is tested
            // where ignoring it would do the most damage.
            run = RunTool(Sweeper32(), L"all");
        }

        ASSERT_TRUE(run.started) << c.what;
        EXPECT_EQ(run.exitCode, 0u) << c.what;
        std::vector<std::string> lines;
        for (const std::string& line : run.lines)
            lines.push_back(std::regex_replace(line, std::regex("errCode = 0x[0-9a-f]+"), "errCode = <code>"));
        // The whole log has to match, not a part of it: a registry dump or a cleanup line would
        // mean that the tool went beyond its message.
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(cleanuptest::LastRunBuildVersion(Sweeper32()), KIT_SWEEPER32_VERSION_TEXT) << c.what;
        EXPECT_TRUE(testenv::KeyExists(entry)) << c.what;
        EXPECT_TRUE(testenv::Exists(testenv::kAppExeLocations[1])) << c.what;
        // Removed here because the fixture's TearDown does not know this entry.
        testenv::DeleteKey(entry);
    }
}
