#include <windows.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CleanupTestSupport.h"
#include "FileHelpers.h"
#include "NewFile.h"
#include "Owners.h"
#include "ProductFolders.h"
#include "TestEnvironment.h"
#include "UndoFile.h"

// Runs through links_test.sh, which makes the links from the Linux side of the prefix before
// this program starts (Wine 8 makes no links itself) and removes them afterwards:
//   C:\Program Files\Orvane Corporation\Orvane Velloran\Data -> C:\kit_links\outside
//   C:\kit_links\loop\self -> C:\kit_links\loop
//   C:\kit_links\via -> C:\kit_links\outside

using cleanuptest::N;
using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

namespace {

const wchar_t kProductFolder[] = L"C:\\Program Files\\Orvane Corporation\\Orvane Velloran";
const wchar_t kOutsideFile[] = L"C:\\kit_links\\outside\\keep.txt";
const wchar_t kLoopFolder[] = L"C:\\kit_links\\loop";
const wchar_t kLinkedFolder[] = L"C:\\kit_links\\via";
const wchar_t kLinkTarget[] = L"C:\\kit_links\\outside";

void ExpectLink(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << N(path) << " is missing: run the test through links_test.sh";
    ASSERT_EQ(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        << N(path);
}

} // namespace

TEST(Links, ALinkInsideAProductFolderIsRemovedWithoutEnteringIt) {
    const std::wstring link = std::wstring(kProductFolder) + L"\\Data";
    ExpectLink(link);
    ASSERT_TRUE(testenv::Exists(link + L"\\keep.txt"));  // seen through the link

    cleanuptest::OwnLog log;
    qor::RemoveProductFolders(false);
    std::vector<std::string> lines = log.Messages();

    // The target and its file lie outside the product folders and stay whole.
    EXPECT_EQ(testenv::ReadFile(kOutsideFile), "keep\n");
    EXPECT_FALSE(testenv::Exists(std::wstring(kProductFolder) + L"\\readme.txt"));
    EXPECT_THAT(lines, Contains("Delete Folder: " + N(link)));
    EXPECT_THAT(lines, Contains("Delete File: " + N(kProductFolder) + "\\readme.txt"));
    EXPECT_THAT(lines, Contains("Delete Folder: " + N(kProductFolder)));
    EXPECT_THAT(lines, Each(Not(HasSubstr("keep.txt"))));
    // Windows removes the link itself; Wine 8 cannot remove a Unix link, so there it stays.
}

TEST(Links, ALinkLoopEnds) {
    ExpectLink(std::wstring(kLoopFolder) + L"\\self");
    cleanuptest::OwnLog log;
    qor::DeletePath(kLoopFolder);
    std::vector<std::string> lines = log.Messages();

    std::string folder = N(kLoopFolder);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "Delete Folder: " + folder);
    std::vector<std::string> inside(lines.begin(), lines.end() - 1);
    EXPECT_THAT(inside,
                UnorderedElementsAre("Delete File: " + folder + "\\file.txt", "Delete Folder: " + folder + "\\self"));
}

// A file that an elevated program makes through a link would lie elsewhere than it asked: it is
// refused, and removed again from where it landed.
TEST(Links, NoNewFileIsMadeThroughALink) {
    ExpectLink(kLinkedFolder);
    const std::wstring name = L"\\new.txt";
    testenv::HandleOwner file;
    EXPECT_EQ(CreateNewFile((kLinkedFolder + name).c_str(), GENERIC_WRITE, 0, nullptr, file),
              static_cast<DWORD>(ERROR_REPARSE_TAG_MISMATCH));
    EXPECT_FALSE(file.IsValid());
    EXPECT_FALSE(testenv::Exists(kLinkTarget + name));
    // The same name in the target itself is where it is asked to be.
    EXPECT_EQ(CreateNewFile((kLinkTarget + name).c_str(), GENERIC_WRITE, 0, nullptr, file),
              static_cast<DWORD>(ERROR_SUCCESS));
    file.Reset();
    DeleteFileW((kLinkTarget + name).c_str());
}

TEST(Links, AnUndoFolderReachedThroughALinkGetsNoFile) {
    ExpectLink(kLinkedFolder);
    cleanuptest::OwnLog log;
    qor::UndoFile file(kLinkedFolder);
    EXPECT_EQ(file.Make(), static_cast<DWORD>(ERROR_REPARSE_TAG_MISMATCH));
    EXPECT_EQ(testenv::ListFiles(kLinkTarget, L"*"), std::vector<std::wstring>({L"keep.txt"}));
    EXPECT_THAT(log.Messages(), Contains("Undo file: none could be made in \"" + N(kLinkedFolder) +
                                         "\" - errCode = 0x112a"));
}
