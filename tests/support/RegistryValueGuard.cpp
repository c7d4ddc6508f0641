/*
 * Takes a snapshot of the listed values of one key on construction and puts it back on
 * destruction, so a test may change them in between through this object or directly in the
 * registry. Reads go straight to the registry API, while writes and deletions go through the
 * functions of Registry.h with root_ and key_. Values not named to the constructor stay as the
 * test left them, unless the key was missing at the start.
 */
#include "RegistryValueGuard.h"

#include "Owners.h"
#include "Registry.h"

namespace testenv {

RegistryValueGuard::RegistryValueGuard(HKEY root, const std::wstring& key, const std::vector<std::wstring>& names)
    : root_(root), key_(key), existed_(false) {
    KeyOwner opened;
    existed_ = RegOpenKeyExW(root_, key_.c_str(), 0, KEY_READ, opened.Receive()) == ERROR_SUCCESS;
    for (const std::wstring& name : names) {
        Saved saved = {name, false, REG_NONE, std::vector<BYTE>()};
        DWORD size = 0;
        // Asks for type and size only, so that the buffer can be sized before the bytes are read.
        if (existed_ &&
            RegQueryValueExW(opened.Get(), name.c_str(), nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
            saved.data.resize(size);
            saved.present = RegQueryValueExW(opened.Get(), name.c_str(), nullptr, &saved.type,
                                             saved.data.empty() ? nullptr : saved.data.data(), &size) == ERROR_SUCCESS;
            // After a successful read, size holds the bytes delivered, so a value that shrank
            // between the calls carries no padding.
            saved.data.resize(size);
        }
        saved_.push_back(saved);
    }
}

RegistryValueGuard::~RegistryValueGuard() {
    if (!existed_) {
        RemoveKey();
        return;
    }
    for (const Saved& saved : saved_)
        Restore(saved);
}

void RegistryValueGuard::Restore(const Saved& saved) {
    if (!saved.present) {
        Remove(saved.name);
        return;
    }
    SetValue(key_, saved.name, saved.type, saved.data.empty() ? nullptr : saved.data.data(),
             static_cast<DWORD>(saved.data.size()), root_);
}

bool RegistryValueGuard::Set(const std::wstring& name, DWORD value) { return SetDword(key_, name, value, root_); }

bool RegistryValueGuard::Set(const std::wstring& name, DWORD type, const std::wstring& text) {
    // The stored size includes the terminating null: "ab" takes (2 + 1) * 2 = 6 bytes.
    return SetValue(key_, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), root_);
}

void RegistryValueGuard::Remove(const std::wstring& name) { DeleteValue(key_, name, root_); }

bool RegistryValueGuard::CreateKey() { return MakeKey(key_, root_); }

void RegistryValueGuard::RemoveKey() { DeleteKey(key_, root_); }

// Needs the namespace: the plain name would find this member, which takes no arguments.
bool RegistryValueGuard::KeyExists() const { return testenv::KeyExists(key_, root_); }

} // namespace testenv
