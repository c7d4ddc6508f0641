#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

// What folder trees hold, to compare before and after a run: every file and folder by full path,
// with its attributes and a file's bytes. Links are recorded, never entered.
namespace cleanuptest {

struct StoredItem {
    DWORD attributes;
    std::string bytes;
};
typedef std::map<std::wstring, StoredItem> FileSnapshot;

FileSnapshot SnapshotFiles(const std::vector<std::wstring>& trees);

// One line per item that is missing, added or different in `after`; empty when equal.
std::vector<std::string> FileDifferences(const FileSnapshot& before, const FileSnapshot& after);

// The trees a cleanup run may touch: the product's Program Files folders, the public desktop and
// the common Start menu.
std::vector<std::wstring> ProductTrees();

} // namespace cleanuptest
