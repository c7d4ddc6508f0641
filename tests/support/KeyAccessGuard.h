#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Gives one registry key a DACL of the test's own while the object lives and puts the key's own
// DACL back when it goes (Wine checks a key's DACL as Windows does). The DACL lets everyone have
// `rights` and, whatever else it denies, read and change the DACL itself, so that it can always
// be put back.
namespace testenv {

class KeyAccessGuard {
public:
    KeyAccessGuard(const std::wstring& key, DWORD rights, HKEY root = HKEY_LOCAL_MACHINE);
    ~KeyAccessGuard();
    KeyAccessGuard(const KeyAccessGuard&) = delete;
    KeyAccessGuard& operator=(const KeyAccessGuard&) = delete;

    bool Applied() const { return applied_; }
    void Restore();

private:
    HKEY root_;
    std::wstring key_;
    std::vector<BYTE> saved_;  // the key's own descriptor, DACL only
    bool applied_;
};

} // namespace testenv
