#pragma once

#include <windows.h>

#include "OwnedKey.h"
#include "String.h"

namespace qor {

// Owner of one open registry key. Every key is opened and created with KEY_ALL_ACCESS and no
// WOW64 view flag: each build works in its own registry view.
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

    HKEY Handle() const { return key_.Get(); }
    bool IsOpen() const { return key_.IsValid(); }

private:
    RegKey(const RegKey&);
    RegKey& operator=(const RegKey&);

    OwnedKey key_;
};

} // namespace qor
