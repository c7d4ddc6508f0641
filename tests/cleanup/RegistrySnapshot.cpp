/*
 * Reads whole registry trees into nested maps and reports how two such readings differ, so a test
 * can take one before and one after an action. Snapshot lets Take walk down the trees recursively,
 * and Differences turns the deviations between two results into readable lines. The rest runs
 * reg.exe on a file and finds, checks, reads and deletes the undo and preview files. An unreadable
 * value or a misnamed file fails the running test without stopping it.
 */
#include "RegistrySnapshot.h"

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Owners.h"
#include "TestEnvironment.h"

namespace cleanuptest {

namespace {

// Wider than the exact forms checked further down, so that a file with a malformed middle part is
// still found and can be reported.
const wchar_t kUndoFilePattern[] = L"Sweeper.*.undo.reg";
const wchar_t kPreviewFilePattern[] = L"Sweeper.*.preview.reg";

void Take(const std::wstring& path, RegistrySnapshot& snapshot) {
    testenv::KeyOwner key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
        return;
    // Indexing creates the entry even for a key without values, which lets Differences tell an
    // empty key from a missing one.
    std::map<std::wstring, StoredValue>& values = snapshot[path];
    DWORD subKeys = 0, valueCount = 0, longestName = 0, largestData = 0;
    RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &valueCount, &longestName,
                     &largestData, nullptr, nullptr);
    // The reported longest name leaves out the terminating null, which RegEnumValueW needs room
    // for; the extra data byte keeps the buffer from being empty when no value holds data.
    std::vector<wchar_t> name(longestName + 1);
    std::vector<BYTE> data(largestData + 1);
    for (DWORD i = 0; i < valueCount; ++i) {
        // RegEnumValueW overwrites both sizes with what it stored, so they go back to the full
        // capacity for each value.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueW(key.Get(), i, name.data(), &nameLength, nullptr, &type, data.data(), &size) !=
            ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot read a value of " << testenv::Narrow(path);
            continue;
        }
        values[std::wstring(name.data(), nameLength)] = StoredValue{type, std::vector<BYTE>(data.begin(), data.begin() + size)};
    }
    std::vector<std::wstring> children;
    wchar_t child[256];
    for (DWORD i = 0; i < subKeys; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(key.Get(), i, child, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            children.push_back(std::wstring(child, length));
    }
    for (const std::wstring& name : children)
        Take(path + L"\\" + name, snapshot);
}

std::string Hex(const std::vector<BYTE>& data) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (BYTE b : data) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// A REG_DWORD of 1 reads "type 4 data 01000000", its bytes in stored order.
std::string Describe(const StoredValue& value) {
    return "type " + std::to_string(value.type) + " data " + Hex(value.data);
}

} // namespace

RegistrySnapshot Snapshot(const std::vector<std::wstring>& trees) {
    RegistrySnapshot snapshot;
    for (const std::wstring& tree : trees)
        Take(tree, snapshot);
    return snapshot;
}

std::vector<std::string> Differences(const RegistrySnapshot& before, const RegistrySnapshot& after) {
    std::vector<std::string> lines;
    // A missing key yields one line without its values; its subkeys are entries of their own and
    // get their own lines. Paths and names compare case-sensitively, so both snapshots need the
    // same spelling of the trees.
    for (const auto& key : before) {
        auto found = after.find(key.first);
        if (found == after.end()) {
            lines.push_back("missing key " + testenv::Narrow(key.first));
            continue;
        }
        for (const auto& value : key.second) {
            std::string name = testenv::Narrow(key.first) + " value \"" + testenv::Narrow(value.first) + "\"";
            auto now = found->second.find(value.first);
            if (now == found->second.end())
                lines.push_back("missing " + name);
            else if (now->second.type != value.second.type || now->second.data != value.second.data)
                lines.push_back("changed " + name + ": " + Describe(value.second) + " became " + Describe(now->second));
        }
        for (const auto& value : found->second)
            if (!key.second.count(value.first))
                lines.push_back("added " + testenv::Narrow(key.first) + " value \"" + testenv::Narrow(value.first) + "\"");
    }
    for (const auto& key : after)
        if (!before.count(key.first))
            lines.push_back("added key " + testenv::Narrow(key.first));
    return lines;
}

DWORD RegImport(const std::wstring& file, const std::wstring& view) {
    std::wstring arguments = L"import \"" + file + L"\"";
    if (!view.empty())
        arguments += L" " + view;
    testenv::ChildResult result = testenv::RunChild(testenv::SystemProgram(L"reg.exe"), arguments);
    // Non-fatal checks, since gtest's fatal ones cannot stand in a function that returns a value;
    // the exit code is returned even after a failed start or a timeout.
    EXPECT_TRUE(result.started) << "reg import: error " << result.startError;
    EXPECT_FALSE(result.timedOut) << "reg import";
    return result.exitCode;
}

namespace {

// '9' a decimal digit, 'x' a lower-case hexadecimal one; every other character stands for itself.
bool HasForm(const std::wstring& name, const std::wstring& form) {
    // The lengths must agree first, because the loop indexes name by the positions of form.
    if (name.size() != form.size())
        return false;
    for (size_t i = 0; i < form.size(); ++i) {
        wchar_t c = name[i];
        bool digit = c >= L'0' && c <= L'9';
        // For 'x' both L'7' and L'c' pass while L'C' does not.
        bool ok = form[i] == L'9' ? digit : form[i] == L'x' ? digit || (c >= L'a' && c <= L'f') : c == form[i];
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

bool IsUndoFileName(const std::wstring& name) {
    return HasForm(name, L"Sweeper.99999999.999999.xxxxxxxxxxxxxxxx.undo.reg");
}

bool IsPreviewFileName(const std::wstring& name) {
    return HasForm(name, L"Sweeper.99999999.999999.xxxxxxxxxxxxxxxx.preview.reg");
}

std::vector<std::wstring> PreviewFiles() {
    std::vector<std::wstring> paths;
    for (const std::wstring& name : testenv::ListFiles(testenv::ProgramData(), kPreviewFilePattern)) {
        EXPECT_TRUE(IsPreviewFileName(name)) << "not a preview file's documented name: " << testenv::Narrow(name);
        paths.push_back(testenv::ProgramData() + L"\\" + name);
    }
    return paths;
}

void RemovePreviewFiles() {
    for (const std::wstring& name : testenv::ListFiles(testenv::ProgramData(), kPreviewFilePattern))
        DeleteFileW((testenv::ProgramData() + L"\\" + name).c_str());
}

std::vector<std::wstring> UndoFilesIn(const std::wstring& folder) {
    std::vector<std::wstring> paths;
    for (const std::wstring& name : testenv::ListFiles(folder, kUndoFilePattern)) {
        // A misnamed file fails the test but is still returned, so the caller sees all that the
        // pattern matched.
        EXPECT_TRUE(IsUndoFileName(name)) << "not an undo file's documented name: " << testenv::Narrow(name);
        paths.push_back(folder + L"\\" + name);
    }
    return paths;
}

std::vector<std::wstring> UndoFiles() { return UndoFilesIn(testenv::ProgramData()); }

void RemoveUndoFiles() {
    for (const std::wstring& name : testenv::ListFiles(testenv::ProgramData(), kUndoFilePattern))
        DeleteFileW((testenv::ProgramData() + L"\\" + name).c_str());
}

std::wstring ReadUndoText(const std::wstring& file) {
    std::string bytes = testenv::ReadFile(file);
    // The mark is compared with char literals, because a byte of 0xFF is negative where char is
    // signed. Without the mark the text is empty. The division below drops an odd last byte: 7
    // bytes give (7 - 2) / 2 = 2 characters.
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE')
        return std::wstring();
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
}

} // namespace cleanuptest
