/*
 * Walks folder trees into one map keyed by full path, and turns two such maps into text lines that
 * say how they differ. A test takes one snapshot before a run and one after it, both with the same
 * list of trees, so a run that touched nothing gives an empty list.
 */
#include "FileSnapshot.h"

#include "TestEnvironment.h"

namespace cleanuptest {

namespace {

const wchar_t* const kProductTrees[] = {
    L"C:\\Program Files\\Orvane Corporation",
    L"C:\\Program Files\\Common Files\\Orvane Corporation",
    L"C:\\Program Files (x86)\\Orvane Corporation",
    L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation",
    L"C:\\Users\\Public\\Desktop",
    L"C:\\Users\\All Users\\Microsoft\\Windows\\Start Menu\\Programs",
};

// Stores the path itself first, then calls itself for what lies below. A path that does not exist
// adds nothing, so a missing tree is no error and shows up later as missing or added.
void Take(const std::wstring& path, FileSnapshot& snapshot) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    snapshot[path] = StoredItem{attributes, folder ? std::string() : testenv::ReadFile(path)};
    // A link back to a folder above it would otherwise make this recursion endless.
    if (!folder || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    WIN32_FIND_DATAW item;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &item);
    if (search == INVALID_HANDLE_VALUE)
        return;
    // The names are gathered and the search closed before going deeper, so only one search handle
    // is open at a time.
    std::vector<std::wstring> names;
    do {
        std::wstring name = item.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &item));
    FindClose(search);
    for (const std::wstring& name : names)
        Take(path + L"\\" + name, snapshot);
}

} // namespace

FileSnapshot SnapshotFiles(const std::vector<std::wstring>& trees) {
    FileSnapshot snapshot;
    for (const std::wstring& tree : trees)
        Take(tree, snapshot);
    return snapshot;
}

// The missing and changed lines come first in path order, then the added ones. A deleted folder
// gives a line for itself and one for each item it held.
std::vector<std::string> FileDifferences(const FileSnapshot& before, const FileSnapshot& after) {
    std::vector<std::string> lines;
    for (const auto& item : before) {
        auto now = after.find(item.first);
        if (now == after.end())
            lines.push_back("missing " + testenv::Narrow(item.first));
        else if (now->second.attributes != item.second.attributes || now->second.bytes != item.second.bytes)
            lines.push_back("changed " + testenv::Narrow(item.first));
    }
    for (const auto& item : after)
        if (!before.count(item.first))
            lines.push_back("added " + testenv::Narrow(item.first));
    return lines;
}

std::vector<std::wstring> ProductTrees() { return std::vector<std::wstring>(std::begin(kProductTrees), std::end(kProductTrees)); }

} // namespace cleanuptest
