#pragma once

#include <windows.h>

#include <string>

// Registry keys and values as the tests plant and look for them: under HKEY_LOCAL_MACHINE unless
// `root` says otherwise, in the program's own view unless `view` names one (KEY_WOW64_32KEY,
// KEY_WOW64_64KEY). A value or key that cannot be written is reported as a problem.
namespace testenv {

bool SetValue(const std::wstring& key, const std::wstring& name, DWORD type, const void* data, DWORD size,
              HKEY root = HKEY_LOCAL_MACHINE, REGSAM view = 0);
bool SetString(const std::wstring& key, const std::wstring& name, const std::wstring& value,
               HKEY root = HKEY_LOCAL_MACHINE, REGSAM view = 0);
bool SetDword(const std::wstring& key, const std::wstring& name, DWORD value, HKEY root = HKEY_LOCAL_MACHINE,
              REGSAM view = 0);
bool MakeKey(const std::wstring& key, HKEY root = HKEY_LOCAL_MACHINE, REGSAM view = 0);
bool KeyExists(const std::wstring& key, HKEY root = HKEY_LOCAL_MACHINE, REGSAM view = 0);
bool ValueExists(const std::wstring& key, const std::wstring& name, HKEY root = HKEY_LOCAL_MACHINE, REGSAM view = 0);
void DeleteValue(const std::wstring& key, const std::wstring& name, HKEY root = HKEY_LOCAL_MACHINE, REGSAM view = 0);
// The key with its whole tree; a missing key is fine.
void DeleteKey(const std::wstring& key, HKEY root = HKEY_LOCAL_MACHINE, REGSAM view = 0);
int SubKeyCount(const std::wstring& key, HKEY root = HKEY_LOCAL_MACHINE);  // -1: no such key
int ValueCount(const std::wstring& key, HKEY root = HKEY_LOCAL_MACHINE);   // -1: no such key

} // namespace testenv
