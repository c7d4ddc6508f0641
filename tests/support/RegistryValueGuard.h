#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Keeps values of one registry key as a test found them: remembers whether the key was there and
// the named values (type and bytes), and puts all of it back when it goes. A value that was
// missing is removed again; a key that was missing goes again with everything below it.
namespace testenv {

class RegistryValueGuard {
public:
    RegistryValueGuard(HKEY root, const std::wstring& key, const std::vector<std::wstring>& names);
    ~RegistryValueGuard();
    RegistryValueGuard(const RegistryValueGuard&) = delete;
    RegistryValueGuard& operator=(const RegistryValueGuard&) = delete;

    bool Set(const std::wstring& name, DWORD value);  // makes the key when it is missing
    bool Set(const std::wstring& name, DWORD type, const std::wstring& text);  // REG_SZ, REG_EXPAND_SZ
    void Remove(const std::wstring& name);
    bool CreateKey();
    void RemoveKey();  // with its whole tree
    bool KeyExists() const;

private:
    struct Saved {
        std::wstring name;
        bool present;
        DWORD type;
        std::vector<BYTE> data;
    };
    void Restore(const Saved& saved);

    HKEY root_;
    std::wstring key_;
    bool existed_;
    std::vector<Saved> saved_;
};

} // namespace testenv
