/*
 * Runs the file helpers against real files and compares what is left on disk, what was logged and
 * what came back in output strings. Most tests follow one path: build a small tree under a
 * temporary folder, call the helper with a path or pattern, read the tree back as a set of
 * relative names and compare it with the expected set. Deletion tests also compare the log, since
 * an attempt is logged even when the item stays. The program search works on fixed locations
 * outside the temporary folder, so those are emptied around each case.
 */
#include "FileHelpers.h"

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CleanupTestSupport.h"
#include "ProductPlaces.h"
#include "TestEnvironment.h"

using cleanuptest::N;

namespace {

// Makes the items under root: a name ending in a backslash is a folder, any other a file that
// holds its own name.
void MakeTree(const std::wstring& root, const std::vector<std::wstring>& items) {
    for (const std::wstring& item : items) {
        // The backslash is cut off before the folder is made. Items may name parents that are not
        // listed, as "A\\B\\f" does, so the tree relies on the writing helper to make missing
        // folders.
        if (!item.empty() && item.back() == L'\\')
            testenv::MakeDirs(root + L"\\" + item.substr(0, item.size() - 1));
        else
            testenv::WriteFile(root + L"\\" + item, N(item));
    }
}

// Every file and folder below root, relative, folders with a trailing backslash.
void CollectTree(const std::wstring& root, const std::wstring& relative, std::set<std::wstring>& items) {
    WIN32_FIND_DATAW item;
    std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &item);
    // A root that cannot be searched adds nothing, so a missing folder and an empty one give the
    // same result. A test that must tell them apart has to check existence itself.
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = item.cFileName;
        // Following "." or ".." would walk the same folders again without end.
        if (name == L"." || name == L"..")
            continue;
        std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        // The folder is recorded before its contents, so an empty one still shows up. Its trailing
        // backslash keeps it distinct from a file of the same name.
        if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            items.insert(path + L"\\");
            CollectTree(root, path, items);
        } else {
            items.insert(path);
        }
    } while (FindNextFileW(search, &item));
    FindClose(search);
}

std::set<std::wstring> TreeOf(const std::wstring& root) {
    std::set<std::wstring> items;
    CollectTree(root, L"", items);
    return items;
}

// A deletion log is right when it holds exactly the expected lines and every folder's line comes
// after the lines of what was in it (the search order among siblings is the file system's).
void ExpectDeletionLog(const std::vector<std::string>& log, std::vector<std::string> expected) {
    // Sorting works on copies because the loop below needs the log in its original order.
    // Comparing sorted vectors rather than sets also catches a line logged twice.
    std::vector<std::string> sortedLog = log;
    std::sort(sortedLog.begin(), sortedLog.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedLog, expected);
    const std::string folderPrefix = "Delete Folder: ";
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].compare(0, folderPrefix.size(), folderPrefix) != 0)
            continue;
        // The added backslash limits the match to items inside the folder. After "Delete Folder:
        // R\\A\\B" the text sought is "R\\A\\B\\": a later "Delete File: R\\A\\B\\f" fails the
        // test, while a sibling "R\\A\\Bc" does not.
        std::string inside = log[i].substr(folderPrefix.size()) + "\\";
        for (size_t j = i + 1; j < log.size(); ++j)
            EXPECT_EQ(log[j].find(inside), std::string::npos) << log[j] << " logged after " << log[i];
    }
}

// Keeps a file open until the end of the scope, so a test decides by a block when the file becomes
// deletable again. An object that never locked anything closes nothing.
class HeldFile {
public:
    HeldFile() : handle_(INVALID_HANDLE_VALUE) {}
    ~HeldFile() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    // Opened without any sharing: nobody can delete it while it is held.
    void Lock(const std::wstring& path) {
        handle_ = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // A fatal assertion returns from this method alone; the calling test carries on, already
        // marked as failed.
        ASSERT_NE(handle_, INVALID_HANDLE_VALUE) << N(path);
    }

private:
    HANDLE handle_;
};

} // namespace

TEST(FileExists, AnswersForPathsAndPatterns) {
    std::wstring root = testenv::TempDir();
    MakeTree(root, {L"A\\", L"A\\fwv001.dat", L"A\\empty\\"});
    struct Case {
        std::wstring path;
        bool expected;
    };
    // Folders count as existing, and a pattern counts when something matches it: "fwv00*" finds
    // fwv001.dat, while "*.txt" finds nothing in A.
    const Case cases[] = {
        {root + L"\\A\\fwv001.dat", true},
        {root + L"\\A", true},
        {root + L"\\A\\empty", true},
        {root + L"\\A\\fwv00*", true},
        {root + L"\\A\\*.txt", false},
        {root + L"\\A\\missing.dat", false},
        {root + L"\\missing\\fwv001.dat", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qor::FileExists(c.path.c_str()), c.expected) << N(c.path);
    // Null is checked apart from the table because a std::wstring cannot hold it.
    EXPECT_FALSE(qor::FileExists(nullptr));
}

TEST(DeletePath, RemovesWhatMatchesAndLogsEachAttempt) {
    struct Case {
        const char* name;
        std::vector<std::wstring> tree;
        std::wstring argument;          // relative to the test folder
        std::vector<std::wstring> log;  // "F:" file line, "D:" folder line, relative paths
        std::vector<std::wstring> left;
        std::wstring readOnly;          // an item made read-only before the call
        std::wstring locked;            // an item held open without sharing during the call
    };
    const Case cases[] = {
        {"folder with a file and an empty folder",
         {L"A\\B\\f", L"A\\B\\g\\"}, L"A\\B",
         {L"F:A\\B\\f", L"D:A\\B\\g", L"D:A\\B"}, {L"A\\"}, L"", L""},
        {"trailing backslash names the same folder",
         {L"A\\B\\f", L"A\\B\\g\\"}, L"A\\B\\",
         {L"F:A\\B\\f", L"D:A\\B\\g", L"D:A\\B"}, {L"A\\"}, L"", L""},
        {"nested folders are emptied from the inside",
         {L"A\\B\\c\\d\\e.txt", L"A\\B\\c\\x.txt"}, L"A\\B",
         {L"F:A\\B\\c\\d\\e.txt", L"D:A\\B\\c\\d", L"F:A\\B\\c\\x.txt", L"D:A\\B\\c", L"D:A\\B"}, {L"A\\"}, L"", L""},
        {"missing path logs nothing",
         {L"A\\keep.txt"}, L"A\\missing",
         {}, {L"A\\", L"A\\keep.txt"}, L"", L""},
        {"one shortcut",
         {L"Desktop\\Orvane(R) Tavi.lnk", L"Desktop\\Other.lnk"}, L"Desktop\\Orvane(R) Tavi.lnk",
         {L"F:Desktop\\Orvane(R) Tavi.lnk"}, {L"Desktop\\", L"Desktop\\Other.lnk"}, L"", L""},
        {"pattern removes matching files and folders, the folder stays",
         {L"S\\fwv001.dat", L"S\\fwv00x\\inner.txt", L"S\\keep.txt", L"S\\afwv00.dat"}, L"S\\fwv00*",
         {L"F:S\\fwv001.dat", L"F:S\\fwv00x\\inner.txt", L"D:S\\fwv00x"},
         {L"S\\", L"S\\keep.txt", L"S\\afwv00.dat"}, L"", L""},
        {"read-only file is logged but stays, and so does its folder",
         {L"A\\B\\ro.txt", L"A\\B\\rw.txt"}, L"A\\B",
         {L"F:A\\B\\ro.txt", L"F:A\\B\\rw.txt", L"D:A\\B"}, {L"A\\", L"A\\B\\", L"A\\B\\ro.txt"}, L"A\\B\\ro.txt", L""},
        {"locked file is logged but stays, and so does its folder",
         {L"A\\B\\busy.txt", L"A\\B\\free.txt"}, L"A\\B",
         {L"F:A\\B\\busy.txt", L"F:A\\B\\free.txt", L"D:A\\B"}, {L"A\\", L"A\\B\\", L"A\\B\\busy.txt"}, L"",
         L"A\\B\\busy.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring root = testenv::TempDir();
        MakeTree(root, c.tree);
        if (!c.readOnly.empty())
            SetFileAttributesW((root + L"\\" + c.readOnly).c_str(), FILE_ATTRIBUTE_READONLY);
        std::vector<std::string> expectedLog;
        // The first letter picks the prefix and the two-character mark is dropped: "F:A\\B\\f"
        // becomes "Delete File: " followed by the root and "\\A\\B\\f".
        for (const std::wstring& line : c.log)
            expectedLog.push_back((line[0] == L'F' ? "Delete File: " : "Delete Folder: ") + N(root) + "\\" +
                                  N(line.substr(2)));
        {
            // The block ends before the tree is compared and removed, because a file still held
            // without sharing could not be deleted by the cleanup.
            HeldFile holder;
            if (!c.locked.empty())
                holder.Lock(root + L"\\" + c.locked);
            cleanuptest::OwnLog log;
            qor::DeletePath((root + L"\\" + c.argument).c_str());
            ExpectDeletionLog(log.Messages(), expectedLog);
        }
        // Comparing the whole tree also catches deleting too much: S\\afwv00.dat must survive
        // "fwv00*", which shows that the pattern is matched from the start of the name.
        EXPECT_EQ(TreeOf(root), std::set<std::wstring>(c.left.begin(), c.left.end()));
        // Windows refuses to delete a read-only file, so the attribute is cleared before the
        // cleanup.
        if (!c.readOnly.empty())
            SetFileAttributesW((root + L"\\" + c.readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
        testenv::RemoveTree(root);
    }
}

TEST(DeletePath, NullAndEmptyTextDoNothing) {
    cleanuptest::OwnLog log;
    qor::DeletePath(nullptr);
    qor::DeletePath(L"");
    qor::DeletePath(L"\\");
    EXPECT_TRUE(log.Messages().empty());
}

TEST(CopyFolder, CopiesWhatMatchesWithWholeTrees) {
    struct Case {
        const char* name;
        std::vector<std::wstring> tree;
        std::wstring source;
        std::wstring destination;
        std::vector<std::wstring> destinationAfter;  // relative to the destination
    };
    const std::vector<std::wstring> source = {L"S\\fwv001.dat", L"S\\fwv00x\\inner.txt", L"S\\fwv00x\\deep\\d.txt",
                                              L"S\\keep.txt"};
    // The pattern applies to the top level alone: inner.txt and deep\\d.txt do not match "fwv00*"
    // but come along with their folder, while keep.txt is left out.
    const std::vector<std::wstring> copied = {L"fwv001.dat", L"fwv00x\\", L"fwv00x\\inner.txt", L"fwv00x\\deep\\",
                                              L"fwv00x\\deep\\d.txt"};
    std::vector<std::wstring> withOld = source;
    withOld.push_back(L"T\\old.txt");
    std::vector<std::wstring> copiedBesideOld = copied;
    copiedBesideOld.push_back(L"old.txt");
    const Case cases[] = {
        {"missing destination is made", source, L"S\\fwv00*", L"T", copied},
        {"trailing backslashes", source, L"S\\fwv00*", L"T\\", copied},
        {"existing destination keeps its other files", withOld, L"S\\fwv00*", L"T", copiedBesideOld},
        {"a whole folder", source, L"S\\fwv00x", L"T",
         {L"fwv00x\\", L"fwv00x\\inner.txt", L"fwv00x\\deep\\", L"fwv00x\\deep\\d.txt"}},
        {"nothing matches: only the destination is made", source, L"S\\none*", L"T", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring root = testenv::TempDir();
        MakeTree(root, c.tree);
        qor::CopyFolder((root + L"\\" + c.source).c_str(), (root + L"\\" + c.destination).c_str());
        // Needed beside the tree comparison: when nothing matches, the expected set is empty and a
        // missing T would pass as well.
        EXPECT_TRUE(testenv::Exists(root + L"\\T"));
        EXPECT_EQ(TreeOf(root + L"\\T"), std::set<std::wstring>(c.destinationAfter.begin(), c.destinationAfter.end()));
        testenv::RemoveTree(root);
    }
}

TEST(CopyFolder, OverwritesExistingFiles) {
    std::wstring root = testenv::TempDir();
    testenv::WriteFile(root + L"\\S\\fwv001.dat", "new");
    testenv::WriteFile(root + L"\\T\\fwv001.dat", "old");
    qor::CopyFolder((root + L"\\S\\fwv00*").c_str(), (root + L"\\T").c_str());
    EXPECT_EQ(testenv::ReadFile(root + L"\\T\\fwv001.dat"), "new");
    testenv::RemoveTree(root);
}

TEST(CopyFolder, MissingParentOfTheDestinationCopiesNothing) {
    std::wstring root = testenv::TempDir();
    testenv::WriteFile(root + L"\\S\\fwv001.dat", "new");
    qor::CopyFolder((root + L"\\S\\fwv00*").c_str(), (root + L"\\missing\\T").c_str());
    // The destination may be made, but not the folder above it; checking the parent proves that
    // neither was created.
    EXPECT_FALSE(testenv::Exists(root + L"\\missing"));
    testenv::RemoveTree(root);
}

class FindAppExe : public ::testing::Test {
protected:
    void SetUp() override { testenv::RemoveProductFolders(); }
    void TearDown() override { testenv::RemoveProductFolders(); }
};

TEST_F(FindAppExe, TakesTheFirstOfTheFourLocations) {
    struct Case {
        std::vector<int> present;
        int expected;  // 0: none
    };
    // Locations are numbered from 1 in order of preference: with 2 and 4 present, 2 must win.
    const Case cases[] = {
        {{1}, 1}, {{2}, 2}, {{3}, 3}, {{4}, 4}, {{2, 4}, 2}, {{3, 4}, 3}, {{1, 2, 3, 4}, 1}, {{}, 0},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, so files from the previous case must be removed
        // here.
        testenv::RemoveProductFolders();
        std::string present;
        for (int location : c.present) {
            // Two bytes are enough for the file to be found; it need not be a program that runs.
            testenv::WriteFile(testenv::kAppExeLocations[location - 1], "MZ");
            present += std::to_string(location) + " ";
        }
        SCOPED_TRACE("present: " + present);
        // Old text in the output shows that a failed search clears it.
        qor::String path(L"left over");
        bool found = qor::FindAppExe(path);
        EXPECT_EQ(found, c.expected != 0);
        std::wstring expected = c.expected ? testenv::kAppExeLocations[c.expected - 1] : L"";
        // The result must own a buffer even when nothing is found, and the text is read only after
        // that is certain.
        ASSERT_TRUE(path.HasBuffer());
        EXPECT_EQ(N(path.Text()), N(expected));
    }
}

TEST(GetFileVersionString, ReadsTheFixedFileVersion) {
    std::wstring root = testenv::TempDir();
    testenv::WriteFile(root + L"\\notes.txt", "no version here");
    struct Case {
        std::wstring program;
        const char* expected;
    };
    const Case cases[] = {
        {testenv::FixturePath(L"apps\\1.0.57.0\\TaviApp.exe"), "1.0.57.0"},
        {testenv::FixturePath(L"apps\\2.1.39.0\\TaviApp.exe"), "2.1.39.0"},
        {testenv::FixturePath(L"apps\\11.0.57.0\\TaviApp.exe"), "11.0.57.0"},
        {testenv::FixturePath(L"apps\\none\\TaviApp.exe"), ""},
        {root + L"\\notes.txt", ""},
        {root + L"\\missing.exe", ""},
        {L"", ""},
    };
    for (const Case& c : cases) {
        // A file without a version, a missing file and an empty path must each replace the old
        // text with an empty string.
        qor::String version(L"left over");
        qor::GetFileVersionString(qor::String(c.program.c_str()), version);
        ASSERT_TRUE(version.HasBuffer()) << N(c.program);
        EXPECT_EQ(N(version.Text()), c.expected) << N(c.program);
    }
    // A default-constructed name is tried separately from the L"" case, which is built from a
    // pointer to empty text.
    qor::String version(L"left over");
    qor::GetFileVersionString(qor::String(), version);
    EXPECT_EQ(N(version.Text()), "");
    testenv::RemoveTree(root);
}
