#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CleanupTestSupport.h"
#include "GtestSupport.h"
#include "LauncherKit.h"
#include "ProductPlaces.h"
#include "TestEnvironment.h"
#include "WineDllOverride.h"

// A version.dll dropped beside the elevated cleanup tool (a downloads folder, a writable share)
// must never serve it. Wine takes its own builtin DLLs by default; the override makes it search
// beside the program first, as Windows does for every DLL that is not one of the system's known
// DLLs. The planted library records the modules whose calls reach it (see PlantedVersionDll.cpp
// for why modules and not programs). A control program that imports version.dll shows first that
// this plant, in this folder, under this override, is reached at all. That every shipped program
// imports only known DLLs at load time, the launcher included, is held by the PE check (tests/pe).

using namespace launchertest;
using ::testing::Contains;

namespace {

const wchar_t kPlantedRecord[] = L"planted-version-used.txt";

std::string LowerPath(const std::wstring& path) { return testenv::Narrow(testenv::Lower(path)); }

// The modules of `folder` whose calls reached the plant there, in lower case: the callers of its
// record's lines ("<program>\t<calling module>") that lie in that folder.
std::vector<std::string> CallersFrom(const std::wstring& folder) {
    const std::string prefix = LowerPath(folder + L"\\");
    std::vector<std::string> callers;
    for (const std::string& line : testenv::SplitLines(testenv::ReadFile(folder + L"\\" + kPlantedRecord))) {
        std::string caller = LowerPath(testenv::Widen(line.substr(line.find('\t') + 1)));
        if (caller.compare(0, prefix.size(), prefix) == 0)
            callers.push_back(caller);
    }
    return callers;
}

testenv::ChildResult RunSearchingBesideFirst(const std::wstring& program, const std::wstring& name) {
    testenv::WineDllOverride searchLikeWindows(name, L"version", L"native,builtin");
    return testenv::RunChild(program, L"");
}

class PlantedLibrary : public ::testing::Test {
protected:
    void SetUp() override { RemoveProductFolders(); }
    void TearDown() override { RemoveProductFolders(); }
};

} // namespace

TEST_F(PlantedLibrary, AVersionDllBesideTheCleanupToolIsNotUsed) {
    PlaceApp(testenv::kInstalledApp);
    std::wstring kit = MakeKit(L"downloads");
    testenv::CopyFileTo(testenv::FixturePath(L"planted\\version.dll"), kit + L"\\version.dll");
    std::wstring tool = kit + L"\\Sweeper64.exe";
    cleanuptest::RemoveRunLogs(tool);

    // The control: a program that imports version.dll, beside the same plant.
    std::wstring control = kit + L"\\version_reader.exe";
    ASSERT_TRUE(testenv::CopyFileTo(testenv::FixturePath(L"planted\\version_reader.exe"), control));
    testenv::ChildResult controlRun = RunSearchingBesideFirst(control, L"version_reader.exe");
    ASSERT_TRUE(controlRun.started);
    EXPECT_EQ(controlRun.exitCode, 0u);
    ASSERT_EQ(CallersFrom(kit), std::vector<std::string>{LowerPath(control)})
        << "the control's call did not reach the plant: the set-up cannot show a plant being used";
    DeleteFileW((kit + L"\\" + kPlantedRecord).c_str());
    DeleteFileW(control.c_str());

    testenv::ChildResult run = RunSearchingBesideFirst(tool, L"Sweeper64.exe");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(CallersFrom(kit), std::vector<std::string>()) << "the planted library served the tool";
    // File versions are still read: the smart cleanup finds the installed one.
    EXPECT_THAT(cleanuptest::LastRunMessages(tool), Contains("TaviApp.exe version: 2.1.39.0"));
    cleanuptest::RemoveRunLogs(tool);
}
