#include "RegKey.h"

#include <utility>

namespace qor {

namespace {

// Every key is opened and created with full access; no WOW64 view flag, so each build sees its
// own view of the registry.
const REGSAM kAccess = KEY_ALL_ACCESS;
// Enumerated names hold at most 259 characters; a longer one ends the enumeration.
const DWORD kNameCapacity = 260;

} // namespace

RegKey::RegKey() {}

RegKey::~RegKey() {}

// An object that still holds a key lets go of it first, so that reusing it never leaks.
LONG RegKey::Open(HKEY root, const wchar_t* path) { return RegOpenKeyExW(root, path, 0, kAccess, key_.Receive()); }

LONG RegKey::Create(HKEY root, const wchar_t* path, SECURITY_ATTRIBUTES* attributes) {
    return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess, attributes, key_.Receive(),
                           nullptr);
}

void RegKey::Close() { key_.Reset(); }

void RegKey::TakeFrom(RegKey& other) {
    if (&other != this)
        key_ = std::move(other.key_);
}

DWORD RegKey::SubKeyCount() const {
    DWORD count = 0;
    if (RegQueryInfoKeyW(key_.Get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return 0;
    return count;
}

DWORD RegKey::ValueCount() const {
    DWORD count = 0;
    if (RegQueryInfoKeyW(key_.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return 0;
    return count;
}

LONG RegKey::EnumSubKey(DWORD index, String& name) const {
    wchar_t* buffer = name.GetBuffer(kNameCapacity);
    DWORD size = kNameCapacity;
    return RegEnumKeyExW(key_.Get(), index, buffer, &size, nullptr, nullptr, nullptr, nullptr);
}

LONG RegKey::EnumValueName(DWORD index, String& name) const {
    wchar_t* buffer = name.GetBuffer(kNameCapacity);
    DWORD size = kNameCapacity;
    DWORD dataSize = 0;
    return RegEnumValueW(key_.Get(), index, buffer, &size, nullptr, nullptr, nullptr, &dataSize);
}

LONG RegKey::EnumValue(DWORD index, String& name, DWORD& type, BYTE* data, DWORD& size) const {
    wchar_t* buffer = name.GetBuffer(kNameCapacity);
    DWORD length = kNameCapacity;
    return RegEnumValueW(key_.Get(), index, buffer, &length, nullptr, &type, data, &size);
}

DWORD RegKey::ValueType(const wchar_t* name) const {
    DWORD type = REG_NONE;
    if (RegQueryValueExW(key_.Get(), name, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
        return REG_NONE;
    return type;
}

// Any value is read as wide text. The terminator is set again after the read: data of an odd
// length or stored without a terminator may reach into the last character.
void RegKey::QueryString(const wchar_t* name, String& text) const {
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key_.Get(), name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0)
        return;
    int count = static_cast<int>(bytes / 2 + 1);
    wchar_t* buffer = text.GetBuffer(count);
    RegQueryValueExW(key_.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    buffer[count - 1] = L'\0';
}

// The caller's value is only changed by a successful read, so its preset survives a missing value.
void RegKey::QueryDword(const wchar_t* name, DWORD& value) const {
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegQueryValueExW(key_.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS)
        value = data;
}

LONG RegKey::DeleteValue(const wchar_t* name) { return RegDeleteValueW(key_.Get(), name); }

LONG RegKey::DeleteTree(const wchar_t* subkey) { return RegDeleteTreeW(key_.Get(), subkey); }

} // namespace qor
