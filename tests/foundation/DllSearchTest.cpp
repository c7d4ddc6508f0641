// The search for libraries loaded by name, as the kit's programs limit it as their first action.
// Under Wine the shipped programs load no library by name once they run (Wine's user32 loads
// imm32.dll while the process starts, before any code of the program), so a probe program shows
// what the limit does: a library planted beside it is loaded by name without the limit (the
// control) and is not found with it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"
#include "Files.h"
#include "Paths.h"
#include "TestEnvironment.h"

namespace {

const wchar_t kPlanted[] = L"kitsearchprobe.dll";

} // namespace

TEST(DllSearch, ALibraryBesideTheProgramIsNotLoadedByNameOnceTheSearchIsLimited) {
    std::wstring folder = testenv::TempDir() + L"\\dll-search";
    testenv::MakeDirs(folder);
    ASSERT_TRUE(testenv::CopyFileTo(testenv::BinPath(L"dll_search_probe.exe"), folder + L"\\probe.exe"));
    ASSERT_TRUE(testenv::CopyFileTo(testenv::BinPath(kPlanted), folder + L"\\" + kPlanted));
    struct Case {
        const wchar_t* mode;
        DWORD expected;
    } cases[] = {
        {L"open", 1},        // the control: the plant is found beside the program
        {L"restricted", 0},  // limited to the system folder: not found
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testenv::Narrow(c.mode));
        testenv::ChildResult run = testenv::RunChild(folder + L"\\probe.exe", std::wstring(c.mode) + L" " + kPlanted);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, c.expected);
    }
    testenv::RemoveTree(folder);
}
