/*
 * Counts what a read-only pass over the installer keys touches. BareWalk sends a single WalkCount
 * through a fixed list of keys: WalkEntries goes one level down and counts the values of each
 * subkey, WalkValues counts the values of the key itself. A key that cannot be opened adds nothing
 * and does not stop the rest.
 */
#include "BareWalk.h"

#include <windows.h>

#include "InstallerKeys.h"
#include "Owners.h"

namespace {

const wchar_t kInstallProperties[] = L"InstallProperties";
const DWORD kNameCapacity = 260;

// A key opened for reading, or none.
class Key {
public:
    Key(HKEY parent, const wchar_t* path) {
        if (RegOpenKeyExW(parent, path, 0, KEY_READ, key_.Receive()) != ERROR_SUCCESS)
            key_.Reset();
    }
    HKEY Get() const { return key_.Get(); }

private:
    testenv::KeyOwner key_;
};

void CountValues(HKEY key, WalkCount& count) {
    // Stays 0 if the query fails, so the loop is then skipped.
    DWORD values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    wchar_t name[kNameCapacity];
    // Testing before the decrement lets an unsigned index reach 0 and stop: 3 values are visited
    // as 2, 1, 0.
    for (DWORD index = values; index-- > 0;) {
        // The call overwrites size with the length of the name, so it needs the full capacity
        // again each time.
        DWORD size = kNameCapacity;
        if (RegEnumValueW(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return;
        ++count.values;
    }
}

// Subkeys from the last down, each opened (or its child, when given) and its values enumerated.
void WalkEntries(const wchar_t* path, const wchar_t* child, WalkCount& count) {
    Key key(HKEY_LOCAL_MACHINE, path);
    if (!key.Get())
        return;
    ++count.keys;
    DWORD subKeys = 0;
    RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    wchar_t name[kNameCapacity];
    wchar_t entryPath[2 * kNameCapacity];
    for (DWORD index = subKeys; index-- > 0;) {
        DWORD size = kNameCapacity;
        if (RegEnumKeyExW(key.Get(), index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return;
        if (child)
            wsprintfW(entryPath, L"%s\\%s", name, child);
        else
            lstrcpyW(entryPath, name);
        // The path is relative to the open parent key: a bare name, or name\InstallProperties for
        // products.
        Key entry(key.Get(), entryPath);
        // An entry that lacks the child is passed over uncounted, whereas a failed enumeration
        // above ends the walk of this key.
        if (!entry.Get())
            continue;
        ++count.keys;
        CountValues(entry.Get(), count);
    }
}

void WalkValues(const wchar_t* path, WalkCount& count) {
    Key key(HKEY_LOCAL_MACHINE, path);
    if (!key.Get())
        return;
    ++count.keys;
    CountValues(key.Get(), count);
}

} // namespace

WalkCount BareWalk() {
    WalkCount count = {0, 0};
    WalkEntries(testenv::kProductsKey, kInstallProperties, count);
    WalkEntries(testenv::kAdvertisedKey, nullptr, count);
    WalkValues(testenv::kClassesUpgradeKey, count);
    WalkValues(testenv::kInstallerUpgradeKey, count);
    WalkEntries(testenv::kComponentsKey, nullptr, count);
    WalkValues(testenv::kFeaturesKey, count);
    WalkEntries(testenv::kUninstallKey, nullptr, count);
    WalkEntries(testenv::kWow64UninstallKey, nullptr, count);
    return count;
}
