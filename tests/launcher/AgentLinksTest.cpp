#include <windows.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AgentFiles.h"
#include "CheckedDestination.h"
#include "CleanupTestSupport.h"
#include "FileChanges.h"
#include "FileHelpers.h"
#include "TestEnvironment.h"

// Runs through agent_links_test.sh, which makes these links from the Linux side of the prefix
// before this program starts (Wine 8 makes no links itself) and removes them afterwards; they
// stand in for junctions a user made in advance:
//   C:\Program Files\Common Files\Orvane Corporation\TaviAgent -> C:\kit_agent_links\agent
//   C:\ProgramData\Orvane -> C:\kit_agent_links\orvane
//   C:\Program Files (x86)\Common Files\Orvane Corporation\TaviAgent\fwv00new -> C:\kit_agent_links\inside
//   C:\kit_agent_links\plain\hard.dll: a hard link to C:\kit_agent_links\victim\hard.dll
//   C:\kit_agent_links\plain\soft.dll -> C:\kit_agent_links\victim\soft.dll
// The script also checks afterwards that the links' targets hold only what it put there.

using cleanuptest::N;
using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const wchar_t kAgent64[] = L"C:\\Program Files\\Common Files\\Orvane Corporation\\TaviAgent";
const wchar_t kAgent32[] = L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation\\TaviAgent";
const wchar_t kUpdateInfoFolder[] = L"C:\\ProgramData\\Orvane\\OrvaneServicesManagerKPZ\\updateinfo";
const wchar_t kUpdateInfoName[] = L"\\7c2e9f41-58d3-4b0a-9e6c-31fa5d82b097.xml";
const wchar_t kApp64[] = L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe";
const wchar_t kApp32[] = L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe";
const wchar_t* const kProductFolders[] = {L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi",
                                          L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Tavi"};
const wchar_t kArea[] = L"C:\\kit_agent_links";

std::string LeftAlone(const std::wstring& path) {
    return "Agent files: " + N(path) + " is reached through a link - left alone";
}

void ExpectLink(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << N(path) << " is missing: run the test through agent_links_test.sh";
    ASSERT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << N(path);
}

class AgentFileLinks : public ::testing::Test {
protected:
    void SetUp() override {
        ExpectLink(kAgent64);
        ExpectLink(L"C:\\ProgramData\\Orvane");
        ExpectLink(std::wstring(kAgent32) + L"\\fwv00new");
        kit_ = testenv::TempDir();
        testenv::WriteFile(kit_ + L"\\fwv002.dll", "new");
        testenv::WriteFile(kit_ + L"\\fwv00new\\deep\\inner.txt", "new");
        testenv::WriteFile(kit_ + kUpdateInfoName, "new info");
    }
    void TearDown() override {
        testenv::RemoveTree(kit_);
        for (const wchar_t* folder : kProductFolders)
            testenv::RemoveTree(folder);
    }

    std::vector<std::string> Update(const wchar_t* app) {
        for (const wchar_t* folder : kProductFolders)
            testenv::RemoveTree(folder);
        testenv::WriteFile(app, "app");
        cleanuptest::OwnLog log;
        AppliedFileChanges changes;
        UpdateAgentFiles(qor::String(kit_.c_str()), changes);
        return log.Messages();
    }

    std::wstring kit_;
};

} // namespace

// The 64-bit tree's agent folder and the update information's folder are both reached through a
// link: neither is written into nor deleted from, and each is named once.
TEST_F(AgentFileLinks, ARefreshLeavesDestinationsReachedThroughALinkAlone) {
    std::vector<std::string> lines = Update(kApp64);
    EXPECT_EQ(lines, std::vector<std::string>({LeftAlone(kAgent64), LeftAlone(kUpdateInfoFolder)}));
    EXPECT_EQ(testenv::ReadFile(std::wstring(kArea) + L"\\agent\\fwv001.dll"), "victim\n");
    EXPECT_FALSE(testenv::Exists(std::wstring(kArea) + L"\\agent\\fwv002.dll"));
    EXPECT_EQ(testenv::ReadFile(std::wstring(kArea) + L"\\orvane\\OrvaneServicesManagerKPZ\\updateinfo" +
                                kUpdateInfoName),
              "victim\n");
}

// In a plain agent folder the files are refreshed; a folder inside it that is a link gets
// nothing copied into it and is named.
TEST_F(AgentFileLinks, ALinkInsideThePlainAgentFolderGetsNothing) {
    std::vector<std::string> lines = Update(kApp32);
    EXPECT_EQ(testenv::ReadFile(std::wstring(kAgent32) + L"\\fwv002.dll"), "new");
    EXPECT_THAT(lines, Contains(LeftAlone(std::wstring(kAgent32) + L"\\fwv00new")));
    EXPECT_THAT(lines, Contains(LeftAlone(kUpdateInfoFolder)));
    EXPECT_THAT(lines, Each(Not(HasSubstr("keep.txt"))));
    EXPECT_EQ(testenv::ListFiles(std::wstring(kArea) + L"\\inside", L"*"), std::vector<std::wstring>({L"keep.txt"}));
    DeleteFileW((std::wstring(kAgent32) + L"\\fwv002.dll").c_str());
}

// "/FW /x": the tree reached through a link is left alone, the other one is cleared.
TEST_F(AgentFileLinks, ARemovalLeavesATreeReachedThroughALinkAlone) {
    testenv::WriteFile(std::wstring(kAgent32) + L"\\fwv003.dll", "old");
    cleanuptest::OwnLog log;
    AppliedFileChanges changes;
    RemoveAgentFiles(changes);
    std::vector<std::string> lines = log.Messages();

    EXPECT_THAT(lines, Contains(LeftAlone(kAgent64)));
    EXPECT_THAT(lines, Contains("Delete File: " + N(kAgent32) + "\\fwv003.dll"));
    EXPECT_FALSE(testenv::Exists(std::wstring(kAgent32) + L"\\fwv003.dll"));
    EXPECT_THAT(lines, Each(Not(HasSubstr("kit_agent_links"))));
    EXPECT_EQ(testenv::ReadFile(std::wstring(kArea) + L"\\agent\\fwv001.dll"), "victim\n");
}

// A file of the same name is replaced only when it is a plain file of one name: a hard link or a
// file link there would carry the new content into a file elsewhere.
TEST_F(AgentFileLinks, ACopyReplacesOnlyPlainFilesOfOneName) {
    const std::wstring plain = std::wstring(kArea) + L"\\plain";
    const std::wstring source = testenv::TempDir();
    for (const wchar_t* name : {L"\\hard.dll", L"\\soft.dll", L"\\plain.dll"})
        testenv::WriteFile(source + name, "new");
    testenv::WriteFile(plain + L"\\plain.dll", "old");

    cleanuptest::OwnLog log;
    CopyIntoCheckedFolder((source + L"\\*.dll").c_str(), plain.c_str());
    std::vector<std::string> lines = log.Messages();
    testenv::RemoveTree(source);

    EXPECT_EQ(testenv::ReadFile(plain + L"\\plain.dll"), "new");
    EXPECT_THAT(lines, Contains(LeftAlone(plain + L"\\hard.dll")));
    EXPECT_THAT(lines, Contains(LeftAlone(plain + L"\\soft.dll")));
    EXPECT_EQ(testenv::ReadFile(std::wstring(kArea) + L"\\victim\\hard.dll"), "victim\n");
    EXPECT_EQ(testenv::ReadFile(std::wstring(kArea) + L"\\victim\\soft.dll"), "victim\n");
}

// A link put on the way after the destination was checked: each item is still removed only
// through a handle at the path meant, so nothing behind the link goes; the attempt is logged.
TEST_F(AgentFileLinks, ADeletionThroughALinkPutThereMeanwhileRemovesNothing) {
    cleanuptest::OwnLog log;
    qor::DeletePathWithoutLinks((std::wstring(kAgent64) + L"\\fwv00*").c_str());
    EXPECT_EQ(log.Messages(), std::vector<std::string>({"Delete File: " + N(kAgent64) + "\\fwv001.dll"}));
    EXPECT_EQ(testenv::ReadFile(std::wstring(kArea) + L"\\agent\\fwv001.dll"), "victim\n");
}
