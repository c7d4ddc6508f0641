#include "BareWalk.h"

#include "InstallerKeys.h"

#include <windows.h>

namespace {

using namespace installerkeys;

const wchar_t kInstallProperties[] = L"InstallProperties";
const DWORD kNameCapacity = 260;

class Key {
public:
    Key(HKEY parent, const wchar_t* path) : handle_(nullptr) {
        if (RegOpenKeyExW(parent, path, 0, KEY_READ, &handle_) != ERROR_SUCCESS)
            handle_ = nullptr;
    }
    ~Key() {
        if (handle_)
            RegCloseKey(handle_);
    }
    HKEY Get() const { return handle_; }

private:
    Key(const Key&);
    Key& operator=(const Key&);
    HKEY handle_;
};

void CountValues(HKEY key, WalkCount& count) {
    DWORD values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    wchar_t name[kNameCapacity];
    for (DWORD index = values; index-- > 0;) {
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
        Key entry(key.Get(), entryPath);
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
    WalkEntries(kProductsKey, kInstallProperties, count);
    WalkEntries(kAdvertisedKey, nullptr, count);
    WalkValues(kClassesUpgradeKey, count);
    WalkValues(kInstallerUpgradeKey, count);
    WalkEntries(kComponentsKey, nullptr, count);
    WalkValues(kFeaturesKey, count);
    WalkEntries(kUninstallKey, nullptr, count);
    WalkEntries(kWow64UninstallKey, nullptr, count);
    return count;
}
