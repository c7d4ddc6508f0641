/*
 * Copies registry trees into a map from full path to values, compares two such maps, and writes
 * one back to the registry. ReadAreas opens each area's key and ReadTree recurses below it.
 * Differences works on two maps alone, while RestoreAreas first reads the present state, then
 * deletes what the image lacks and writes what differs. Paths start with a five-character root
 * prefix, which FullPath adds and RootOf takes off again.
 */
#include "RegistryImage.h"

#include <cstdio>

#include "Owners.h"

namespace {

const wchar_t kMachinePrefix[] = L"HKLM\\";
const wchar_t kUserPrefix[] = L"HKCU\\";
// Key names hold up to 255 characters, value names up to 16,383.
const DWORD kKeyNameCapacity = 256;
const DWORD kValueNameCapacity = 16384;

wchar_t FoldAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// The parent of an area's own key is normally in no image, and Differences and RestoreAreas rely
// on that to recognise the top of a tree.
std::wstring ParentOf(const std::wstring& path) {
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

void ReadValues(HKEY key, KeyImage& image) {
    DWORD maxData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxData, nullptr,
                         nullptr) != ERROR_SUCCESS)
        return;
    std::vector<wchar_t> name(kValueNameCapacity);
    // The slack keeps the buffer non-empty for a key without data and leaves room for small growth
    // since the query.
    std::vector<BYTE> data(maxData + 16);
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = kValueNameCapacity;
        DWORD dataLength = static_cast<DWORD>(data.size());
        DWORD type = 0;
        LONG result = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &dataLength);
        // dataLength now holds the size needed, so the buffer grows and the same index is read
        // again. At index 0 the unsigned decrement wraps and the loop's increment brings it back
        // to 0.
        if (result == ERROR_MORE_DATA) {
            data.resize(dataLength + 16);
            --index;
            continue;
        }
        if (result != ERROR_SUCCESS)
            return;
        ValueImage& value = image.values[std::wstring(name.data(), nameLength)];
        value.type = type;
        // The buffer is shared by all values of the key, so only the first dataLength bytes belong
        // to this one.
        value.data.assign(data.begin(), data.begin() + dataLength);
    }
}

void ReadTree(HKEY key, const std::wstring& path, RegistryImage& image) {
    // Indexing creates the entry even for a key without values, so empty keys count as present.
    ReadValues(key, image[path]);
    std::vector<std::wstring> names;
    wchar_t name[kKeyNameCapacity];
    for (DWORD index = 0;; ++index) {
        DWORD length = kKeyNameCapacity;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(std::wstring(name, length));
    }
    for (const std::wstring& child : names) {
        testenv::KeyOwner sub;
        // A child that cannot be opened is left out of the image together with everything below
        // it, without any report.
        if (RegOpenKeyExW(key, child.c_str(), 0, KEY_READ, sub.Receive()) == ERROR_SUCCESS)
            ReadTree(sub.Get(), path + L"\\" + child, image);
    }
}

// Both results are dropped, so the caller does not learn when a key could not be deleted.
void DeleteKeyTree(const std::wstring& fullPath) {
    std::wstring rest;
    HKEY root = RootOf(fullPath, rest);
    RegDeleteTreeW(root, rest.c_str());
    RegDeleteKeyW(root, rest.c_str());
}

void WriteValue(HKEY key, const std::wstring& name, const ValueImage& value) {
    RegSetValueExW(key, name.c_str(), 0, value.type, value.data.empty() ? nullptr : value.data.data(),
                   static_cast<DWORD>(value.data.size()));
}

} // namespace

std::wstring RegistryArea::FullPath() const {
    return (root == HKEY_CURRENT_USER ? kUserPrefix : kMachinePrefix) + path;
}

// Only the exact prefix "HKCU\" selects the user root; anything else maps to HKEY_LOCAL_MACHINE.
// "HKCU\Software\X" gives the rest "Software\X", and a path of five characters or fewer gives an
// empty rest.
HKEY RootOf(const std::wstring& fullPath, std::wstring& rest) {
    const size_t prefix = 5;  // "HKLM\" or "HKCU\"
    rest = fullPath.size() > prefix ? fullPath.substr(prefix) : std::wstring();
    return fullPath.compare(0, prefix, kUserPrefix) == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

void ReadArea(const RegistryArea& area, RegistryImage& image) {
    testenv::KeyOwner key;
    if (RegOpenKeyExW(area.root, area.path.c_str(), 0, KEY_READ, key.Receive()) == ERROR_SUCCESS)
        ReadTree(key.Get(), area.FullPath(), image);
}

RegistryImage ReadAreas(const std::vector<RegistryArea>& areas) {
    RegistryImage image;
    for (const RegistryArea& area : areas)
        ReadArea(area, image);
    return image;
}

bool IsInTree(const std::wstring& path, const std::wstring& tree) {
    if (path.size() < tree.size())
        return false;
    for (size_t i = 0; i < tree.size(); ++i)
        if (FoldAscii(path[i]) != FoldAscii(tree[i]))
            return false;
    // The character after the tree must be a separator: "HKLM\A\Bc" is not in "HKLM\A\B", but
    // "HKLM\a\b\C" is. The size check above keeps this index in range.
    return path.size() == tree.size() || path[tree.size()] == L'\\';
}

std::string Printable(const std::wstring& text, size_t limit) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        wchar_t c = text[i];
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            // An escape takes six characters and the terminating null.
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
            out += code;
        }
    }
    if (text.size() > limit)
        out += "...(" + std::to_string(text.size()) + " characters)";
    return out;
}

std::vector<std::string> Differences(const RegistryImage& expected, const RegistryImage& actual, size_t limit) {
    std::vector<std::string> lines;
    // Lines past the limit are dropped silently, so a full result may stand for more differences.
    auto add = [&](const std::string& line) {
        if (lines.size() < limit)
            lines.push_back(line);
    };
    for (const auto& key : expected) {
        auto found = actual.find(key.first);
        // With both A and A\B gone, A is reported because its parent still exists, and A\B is
        // skipped because A is missing from `actual` but known to `expected`. The second condition
        // covers an area's own key, whose parent is in neither image.
        if (found == actual.end()) {
            // One line for a tree that went as a whole.
            if (actual.count(ParentOf(key.first)) || !expected.count(ParentOf(key.first)))
                add("key gone: " + Printable(key.first));
            continue;
        }
        for (const auto& value : key.second.values) {
            auto there = found->second.values.find(value.first);
            if (there == found->second.values.end())
                add("value gone: " + Printable(key.first) + " : " + Printable(value.first));
            else if (there->second != value.second)
                add("value changed: " + Printable(key.first) + " : " + Printable(value.first));
        }
        for (const auto& value : found->second.values)
            if (!key.second.values.count(value.first))
                add("value not removed: " + Printable(key.first) + " : " + Printable(value.first));
    }
    // Only the top of an added tree gets a line: its parent is in `expected`, while the keys
    // further down have parents that are not.
    for (const auto& key : actual)
        if (!expected.count(key.first) && expected.count(ParentOf(key.first)))
            add("key not removed: " + Printable(key.first));
    return lines;
}

// Deletions come before creations because the registry ignores case and the maps do not. A key
// that came back as "foo" instead of "Foo" is deleted and then created anew; in the other order
// the creation would open "foo" and the deletion would remove it.
void RestoreAreas(const std::vector<RegistryArea>& areas, const RegistryImage& image) {
    RegistryImage current = ReadAreas(areas);
    for (const auto& key : current)
        if (!image.count(key.first) && (image.count(ParentOf(key.first)) || !current.count(ParentOf(key.first))))
            DeleteKeyTree(key.first);
    for (const auto& key : image) {
        std::wstring rest;
        HKEY root = RootOf(key.first, rest);
        testenv::KeyOwner handle;
        // Opens the key when it exists and creates it otherwise. On failure the key is skipped and
        // its values stay as they are.
        if (RegCreateKeyExW(root, rest.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, handle.Receive(), nullptr) !=
            ERROR_SUCCESS)
            continue;
        auto now = current.find(key.first);
        if (now != current.end()) {
            // Surplus values go before the writes below, for the same reason of case as with keys.
            for (const auto& value : now->second.values)
                if (!key.second.values.count(value.first))
                    RegDeleteValueW(handle.Get(), value.first.c_str());
        }
        for (const auto& value : key.second.values) {
            // A key absent from `current` was just created, so all its values are written;
            // otherwise equal ones are skipped.
            if (now != current.end()) {
                auto there = now->second.values.find(value.first);
                if (there != now->second.values.end() && there->second == value.second)
                    continue;
            }
            WriteValue(handle.Get(), value.first, value.second);
        }
    }
}
