/*
 * Wraps the registry calls that tests use to plant keys and values, look at them and clear them
 * away. The setters and MakeKey go through Create and report a failure as a problem besides
 * returning false. The queries and deletions go through Open and stay quiet, since a missing key
 * is an ordinary answer for them. The `view` flags are added to the access rights and choose the
 * 32-bit or 64-bit side of the registry; the two counting functions take none and see the
 * program's default view.
 */
#include "Registry.h"

#include "Harness.h"
#include "Owners.h"
#include "Text.h"

namespace testenv {

namespace {

LONG Open(HKEY root, const std::wstring& key, REGSAM access, KeyOwner& opened) {
    return RegOpenKeyExW(root, key.c_str(), 0, access, opened.Receive());
}

// Opens the key if it exists and otherwise makes it along with its missing parents, so callers
// need not build a path step by step.
LONG Create(HKEY root, const std::wstring& key, REGSAM access, KeyOwner& created) {
    return RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, access, nullptr, created.Receive(), nullptr);
}

void Report(const char* what, const std::wstring& key, const std::wstring& name, LONG status) {
    ReportProblem(std::string("cannot ") + what + " " + Narrow(key) + (name.empty() ? "" : "\\" + Narrow(name)) +
                  ", error " + std::to_string(status));
}

// Subkeys and values of a key, or -1 for each when the key is missing.
void CountsOf(HKEY root, const std::wstring& key, int& subKeys, int& values) {
    // Set before anything can fail, so that -1 (no readable key) stays distinct from 0 (an empty
    // key).
    subKeys = values = -1;
    KeyOwner opened;
    DWORD keys = 0, names = 0;
    if (Open(root, key, KEY_READ, opened) != ERROR_SUCCESS ||
        RegQueryInfoKeyW(opened.Get(), nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &names, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return;
    subKeys = static_cast<int>(keys);
    values = static_cast<int>(names);
}

} // namespace

bool SetValue(const std::wstring& key, const std::wstring& name, DWORD type, const void* data, DWORD size, HKEY root,
              REGSAM view) {
    KeyOwner created;
    // One status carries through both steps: the value is written only if the key opened, and the
    // first error is the one reported.
    LONG status = Create(root, key, KEY_SET_VALUE | view, created);
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(created.Get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    if (status != ERROR_SUCCESS)
        Report("set", key, name, status);
    return status == ERROR_SUCCESS;
}

bool SetString(const std::wstring& key, const std::wstring& name, const std::wstring& value, HKEY root, REGSAM view) {
    // The size is in bytes and includes the terminator, as REG_SZ expects: "abc" gives (3 + 1) * 2
    // = 8.
    return SetValue(key, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)), root,
                    view);
}

bool SetDword(const std::wstring& key, const std::wstring& name, DWORD value, HKEY root, REGSAM view) {
    return SetValue(key, name, REG_DWORD, &value, sizeof value, root, view);
}

bool MakeKey(const std::wstring& key, HKEY root, REGSAM view) {
    // An existing key is left as it is and counts as success.
    KeyOwner created;
    LONG status = Create(root, key, KEY_QUERY_VALUE | view, created);
    if (status != ERROR_SUCCESS)
        Report("make", key, std::wstring(), status);
    return status == ERROR_SUCCESS;
}

bool KeyExists(const std::wstring& key, HKEY root, REGSAM view) {
    KeyOwner opened;
    // A key that exists but may not be read also gives false.
    return Open(root, key, KEY_READ | view, opened) == ERROR_SUCCESS;
}

bool ValueExists(const std::wstring& key, const std::wstring& name, HKEY root, REGSAM view) {
    KeyOwner opened;
    // Without a buffer the query only tells whether the value is there, whatever its type or size.
    // An empty name asks for the key's default value.
    return Open(root, key, KEY_READ | view, opened) == ERROR_SUCCESS &&
           RegQueryValueExW(opened.Get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void DeleteValue(const std::wstring& key, const std::wstring& name, HKEY root, REGSAM view) {
    KeyOwner opened;
    if (Open(root, key, KEY_SET_VALUE | view, opened) == ERROR_SUCCESS)
        RegDeleteValueW(opened.Get(), name.c_str());
}

void DeleteKey(const std::wstring& key, HKEY root, REGSAM view) {
    {
        // The inner block ends the owner's life before the final deletion, because a key with an
        // open handle is only marked for deletion until that handle closes.
        KeyOwner opened;
        if (Open(root, key, KEY_ALL_ACCESS | view, opened) != ERROR_SUCCESS)
            return;
        // With a null subkey this empties the opened key but leaves the key itself.
        RegDeleteTreeW(opened.Get(), nullptr);
    }
    // Needs the emptying above, as it refuses a key that still has subkeys. It takes the view as
    // its own argument, which must be the one used to open the key, or the other side's key would
    // go.
    RegDeleteKeyExW(root, key.c_str(), view, 0);
}

int SubKeyCount(const std::wstring& key, HKEY root) {
    int subKeys = 0, values = 0;
    CountsOf(root, key, subKeys, values);
    return subKeys;
}

int ValueCount(const std::wstring& key, HKEY root) {
    int subKeys = 0, values = 0;
    CountsOf(root, key, subKeys, values);
    return values;
}

} // namespace testenv
