#pragma once

#include <windows.h>

#include <string>

#include "OwnedKey.h"
#include "RegistryOverlay.h"
#include "String.h"

namespace qor {

// Owner of one open registry key. Every key is opened and created with KEY_ALL_ACCESS and no
// WOW64 view flag: each build works in its own registry view. While a RegistryOverlay is active
// (a run that changes nothing), the key deletes and creates nothing and reads what the overlay
// leaves visible; a key it would have created reads as empty.
class RegKey {
public:
    RegKey();
    virtual ~RegKey();

    LONG Open(HKEY root, const wchar_t* path);
    LONG Create(HKEY root, const wchar_t* path, SECURITY_ATTRIBUTES* attributes);
    void Close();
    // Holds the key that `other` held, which is left without one.
    void TakeFrom(RegKey& other);

    DWORD SubKeyCount() const;
    DWORD ValueCount() const;
    LONG EnumSubKey(DWORD index, String& name) const;
    LONG EnumValueName(DWORD index, String& name) const;
    // The name with the value's type and data in one call; `size` holds the buffer's size in
    // bytes and gets the data's. Data larger than the buffer gives ERROR_MORE_DATA.
    LONG EnumValue(DWORD index, String& name, DWORD& type, BYTE* data, DWORD& size) const;
    DWORD ValueType(const wchar_t* name) const;
    void QueryString(const wchar_t* name, String& text) const;
    void QueryDword(const wchar_t* name, DWORD& value) const;
    LONG DeleteValue(const wchar_t* name);
    LONG DeleteTree(const wchar_t* subkey);

    // Only in a run that changes nothing: the subkey or value is one the run has deleted.
    bool Hides(const wchar_t* subkey) const;
    bool HidesValue(const wchar_t* name) const;

    HKEY Handle() const { return key_.Get(); }
    bool IsOpen() const { return key_.IsValid() || created_; }

private:
    RegKey(const RegKey&);
    RegKey& operator=(const RegKey&);

    const RegistryOverlay::Listing* SeenSubKeys() const;
    const RegistryOverlay::Listing* SeenValues() const;
    LONG OpenSeen(HKEY root, const wchar_t* path);
    LONG CreateUnseen();
    LONG DeleteUnseenValue(const wchar_t* name);
    LONG DeleteUnseenTree(const wchar_t* subkey);

    OwnedKey key_;
    RegistryOverlay* overlay_;  // the run's, when it changes nothing
    HKEY root_;                 // with an overlay only: the key's root, path and name in the overlay
    std::wstring path_;
    std::wstring id_;
    bool created_;  // with an overlay only: the key is not there, a real run would have created it
};

} // namespace qor
