#include "WineDllOverride.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "TestEnvironment.h"

namespace testenv {

namespace {

const wchar_t kAppDefaultsKey[] = L"Software\\Wine\\AppDefaults\\";
const wchar_t kOverridesSubkey[] = L"\\DllOverrides";

} // namespace

WineDllOverride::WineDllOverride(const std::wstring& programName, const std::wstring& dll,
                                 const std::wstring& loadOrder)
    : programKey_(kAppDefaultsKey + programName) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, (programKey_ + kOverridesSubkey).c_str(), 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, &key, nullptr);
    EXPECT_EQ(result, ERROR_SUCCESS) << "cannot make the DLL overrides of " << Narrow(programName);
    if (result != ERROR_SUCCESS)
        return;
    DWORD bytes = static_cast<DWORD>((loadOrder.size() + 1) * sizeof(wchar_t));
    result = RegSetValueExW(key, dll.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(loadOrder.c_str()), bytes);
    RegCloseKey(key);
    EXPECT_EQ(result, ERROR_SUCCESS) << "cannot set the load order of " << Narrow(dll);
}

WineDllOverride::~WineDllOverride() { RegDeleteTreeW(HKEY_CURRENT_USER, programKey_.c_str()); }

} // namespace testenv
