// Where a log goes when a link leads to its folder (a moved profile folder, a profile container):
// the checked creation refuses the local application data folder, and the log goes to the
// machine's program data folder, or beside the program when that is behind a link too, saying at
// its top why. linked_folders_test.sh puts the folders behind links before this program runs:
// the suite LinkedLocalFolder runs with the local folder linked, LinkedLocalAndMachineFolders
// with both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "KitVersion.h"
#include "LogFile.h"
#include "LogHeader.h"
#include "LogLines.h"
#include "LogTestSupport.h"
#include "TestEnvironment.h"

using logtest::NewLogFiles;

namespace {

const char kTag[] = "PRE_INST_CLN";

bool IsLink(const std::wstring& folder) {
    DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::string LinkedNote(const std::wstring& refused, const std::wstring& used) {
    return "Log: " + testenv::Narrow(refused) + " is reached through a link - this log lies in " +
           testenv::Narrow(used) + " instead";
}

class LinkedFolders : public logtest::LoggerTest {
protected:
    // Logs a line and checks the one file that took the log: header, the note, the line; and that
    // no other folder kept a file of the run.
    void ExpectTheLogIn(NewLogFiles& taken, const std::wstring& usedFolder, std::vector<NewLogFiles*> untouched) {
        CLOGFile* log = CLOGFile::Get(L"TaviLog");
        ASSERT_TRUE(log->IsOpen());
        ASSERT_FALSE(log->IsPipeMode());
        log->LogW(L"after the note");
        CLOGFile::Destroy();
        std::vector<std::string> texts = testenv::TextsOf(testenv::SplitLines(taken.ReadOnly()), kTag);
        std::string why;
        EXPECT_TRUE(testenv::HeaderMatches(texts, 0, KIT_BUILD_VERSION_TEXT, &why)) << why;
        EXPECT_EQ(testenv::LinesAfterHeader(texts),
                  std::vector<std::string>({LinkedNote(testenv::LocalAppData(), usedFolder), "after the note"}));
        for (NewLogFiles* files : untouched)
            EXPECT_TRUE(files->Paths().empty()) << "a file was left behind";
    }
};

class LinkedLocalFolder : public LinkedFolders {};
class LinkedLocalAndMachineFolders : public LinkedFolders {};

} // namespace

TEST_F(LinkedLocalFolder, TheLogGoesToTheProgramDataFolderAndSaysWhy) {
    ASSERT_TRUE(IsLink(testenv::LocalAppData())) << "the local folder is not behind a link";
    ASSERT_FALSE(IsLink(testenv::ProgramData()));
    NewLogFiles local(L"Sweeper.*.txt");
    NewLogFiles machine(testenv::ProgramData(), L"Sweeper.*.txt");
    NewLogFiles beside(testenv::ProgramFolder(), L"logging_links_test_log*.txt");
    ExpectTheLogIn(machine, testenv::ProgramData(), {&local, &beside});
}

// The cleanup tool started on its own, as an administrator or a deployment tool starts it.
TEST_F(LinkedLocalFolder, TheCleanupToolsOwnLogLiesInTheProgramDataFolder) {
    ASSERT_TRUE(IsLink(testenv::LocalAppData())) << "the local folder is not behind a link";
    NewLogFiles local(L"Sweeper.*.txt");
    NewLogFiles machine(testenv::ProgramData(), L"Sweeper.*.txt");
    NewLogFiles undo(testenv::ProgramData(), L"Sweeper.*.reg");  // the run's undo file goes with the test
    testenv::ChildResult run = testenv::RunChild(testenv::BinPath(L"Sweeper64.exe"), L"");
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0u);
    std::vector<std::string> body =
        testenv::LinesAfterHeader(testenv::TextsOf(testenv::SplitLines(machine.ReadOnly()), kTag));
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body[0], LinkedNote(testenv::LocalAppData(), testenv::ProgramData()));
    EXPECT_TRUE(local.Paths().empty());
}

TEST_F(LinkedLocalAndMachineFolders, TheLogGoesBesideTheProgramAndSaysWhy) {
    ASSERT_TRUE(IsLink(testenv::LocalAppData())) << "the local folder is not behind a link";
    ASSERT_TRUE(IsLink(testenv::ProgramData())) << "the program data folder is not behind a link";
    NewLogFiles local(L"Sweeper.*.txt");
    NewLogFiles machine(testenv::ProgramData(), L"Sweeper.*.txt");
    NewLogFiles beside(testenv::ProgramFolder(), L"logging_links_test_log*.txt");
    ExpectTheLogIn(beside, testenv::ProgramFolder(), {&local, &machine});
}
