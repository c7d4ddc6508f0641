#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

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
// DLLs. The planted library records the programs whose calls reach it (see PlantedVersionDll.cpp
// for why calls and not loading). That every shipped program imports only known DLLs at load
// time, the launcher included, is held by the PE check (tests/pe).

using namespace launchertest;
using ::testing::Contains;

namespace {

const wchar_t kPlantedRecord[] = L"planted-version-used.txt";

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

    testenv::ChildResult run;
    {
        testenv::WineDllOverride searchLikeWindows(L"Sweeper64.exe", L"version", L"native,builtin");
        run = testenv::RunChild(tool, L"");
    }

    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(testenv::ReadFile(kit + L"\\" + kPlantedRecord), "") << "the planted library served the tool";
    // File versions are still read: the smart cleanup finds the installed one.
    EXPECT_THAT(cleanuptest::LastRunMessages(tool), Contains("TaviApp.exe version: 2.1.39.0"));
    cleanuptest::RemoveRunLogs(tool);
}
