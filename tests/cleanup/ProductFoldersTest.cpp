/*
 * Calls qor::RemoveProductFolders inside the test process and checks which of the 22 list entries
 * go, in what order, and what is logged. The main test plants every entry, puts TaviApp.exe at the
 * chosen locations and then creates OwnLog, so that only lines of the tested call are read.
 * Entries are numbered from 1, one more than their index in kProductFolders.
 */
#include "ProductFolders.h"

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CleanupTestSupport.h"
#include "ProductPlaces.h"
#include "TestEnvironment.h"

using testenv::kProductFolders;
using cleanuptest::N;

namespace {

// The length test stops substr from being given a wrapped-around position, for which it would
// throw.
bool IsShortcut(const std::wstring& path) { return path.size() > 4 && path.substr(path.size() - 4) == L".lnk"; }

// Every entry of the list as an earlier installation leaves it: folders with something inside
// (the Start menu folders hold shortcuts), shortcuts as files.
void PlaceAllEntries() {
    for (const wchar_t* entry : kProductFolders) {
        std::wstring path = entry;
        if (IsShortcut(path))
            testenv::WriteFile(path, "shortcut");
        else if (path.find(L"Start Menu") != std::wstring::npos)
            testenv::WriteFile(path + L"\\Orvane(R) Tavi.lnk", "shortcut");
        else
            testenv::WriteFile(path + L"\\data\\readme.txt", "data");
    }
}

// Folders that hold the entries and must outlast every case, even those in which all the entries
// go.
const wchar_t* const kParents[] = {
    L"C:\\Program Files\\Orvane Corporation",
    L"C:\\Program Files\\Common Files\\Orvane Corporation",
    L"C:\\Program Files (x86)\\Orvane Corporation",
    L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation",
    L"C:\\Users\\All Users\\Microsoft\\Windows\\Start Menu\\Programs\\Orvane Corporation",
    L"C:\\Users\\All Users\\Microsoft\\Windows\\Start Menu\\Programs\\Orvane(R) Corporation",
    L"C:\\Users\\Public\\Desktop",
};

// The entries whose own deletion line was logged, in log order.
std::vector<int> RemovedInLogOrder(const std::vector<std::string>& log) {
    // Whole lines are compared, so the deletion of a file inside an entry, such as its
    // data\readme.txt, does not count as the entry itself.
    std::vector<int> removed;
    for (const std::string& line : log)
        for (int i = 0; i < 22; ++i)
            if (line == "Delete Folder: " + N(kProductFolders[i]) || line == "Delete File: " + N(kProductFolders[i]))
                removed.push_back(i + 1);
    return removed;
}

class RemoveProductFolders : public ::testing::Test {
protected:
    // The prefix is needed: inside the fixture the plain name means the class.
    void SetUp() override { testenv::RemoveProductFolders(); }
    void TearDown() override { testenv::RemoveProductFolders(); }
};

std::vector<int> All() {
    std::vector<int> all;
    for (int i = 1; i <= 22; ++i)
        all.push_back(i);
    return all;
}

} // namespace

TEST_F(RemoveProductFolders, RemovesExactlyTheEntriesOfTheFoundInstallation) {
    struct Case {
        std::vector<int> apps;  // TaviApp.exe locations present
        bool keepDetected;
        std::vector<int> removed;  // entries, in the order they go
    };
    // Entries 17 to 22 go only when no installation is kept. With the program at location 1 and
    // keepDetected set, entries 6, 8 to 13 and 17 to 22 stay.
    const Case cases[] = {
        {{1}, true, {1, 2, 3, 4, 5, 7, 14, 15, 16}},
        {{2}, true, {2, 6, 7, 8, 9, 10, 14, 15, 16}},
        {{3}, true, {1, 2, 3, 4, 5, 6, 11, 12, 13}},
        {{4}, true, {1, 6, 7, 8, 9, 10, 11, 12, 13}},
        {{}, true, All()},
        {{1, 3}, true, {1, 2, 3, 4, 5, 7, 14, 15, 16}},  // the first location wins
        {{2, 4}, true, {2, 6, 7, 8, 9, 10, 14, 15, 16}},
        {{2}, false, All()},
        {{}, false, All()},
    };
    for (const Case& c : cases) {
        std::string apps;
        for (int app : c.apps)
            apps += std::to_string(app) + " ";
        SCOPED_TRACE("apps at: " + apps + (c.keepDetected ? "keepDetected" : "remove all"));
        testenv::RemoveProductFolders();
        PlaceAllEntries();
        for (int app : c.apps)
            cleanuptest::PlaceApp(app, L"2.1.39.0");

        cleanuptest::OwnLog log;
        qor::RemoveProductFolders(c.keepDetected);

        EXPECT_EQ(RemovedInLogOrder(log.Messages()), c.removed);
        std::set<int> removed(c.removed.begin(), c.removed.end());
        // Checks both directions on the disk: listed entries are gone and the others still exist,
        // which the log alone would not prove.
        for (int i = 1; i <= 22; ++i)
            EXPECT_EQ(testenv::Exists(kProductFolders[i - 1]), removed.count(i) == 0) << "entry " << i;
        for (const wchar_t* parent : kParents)
            EXPECT_TRUE(testenv::Exists(parent)) << N(parent);
    }
}

TEST_F(RemoveProductFolders, AStartMenuFolderGoesWithItsShortcuts) {
    PlaceAllEntries();
    cleanuptest::OwnLog log;
    qor::RemoveProductFolders(false);
    // Index 12 is entry 13, planted with a single shortcut. A folder must be empty before it can
    // be removed, so the shortcut's line comes directly before the folder's.
    std::string folder = N(kProductFolders[12]);
    std::vector<std::string> expected = {"Delete File: " + folder + "\\Orvane(R) Tavi.lnk", "Delete Folder: " + folder};
    std::vector<std::string> lines = log.Messages();
    int at = cleanuptest::IndexOf(lines, expected[0]);
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, static_cast<int>(lines.size()));
    EXPECT_EQ(lines[at + 1], expected[1]);
    EXPECT_FALSE(testenv::Exists(kProductFolders[12]));
}

TEST_F(RemoveProductFolders, NothingThereLogsNothing) {
    // SetUp has removed the entries, so both modes run with nothing to delete, and one log covers
    // both calls.
    cleanuptest::OwnLog log;
    qor::RemoveProductFolders(false);
    qor::RemoveProductFolders(true);
    EXPECT_TRUE(log.Messages().empty());
}
