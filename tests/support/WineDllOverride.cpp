/*
 * Writes one DLL's load order below the program's AppDefaults key on construction and deletes that
 * key on destruction. The object must exist before the program starts and outlive its loading.
 */
#include "WineDllOverride.h"

#include <windows.h>

#include "Harness.h"
#include "Owners.h"
#include "Text.h"

namespace testenv {

namespace {

const wchar_t kAppDefaultsKey[] = L"Software\\Wine\\AppDefaults\\";
const wchar_t kOverridesSubkey[] = L"\\DllOverrides";

} // namespace

WineDllOverride::WineDllOverride(const std::wstring& programName, const std::wstring& dll,
                                 const std::wstring& loadOrder)
    : programKey_(kAppDefaultsKey + programName) {
    KeyOwner key;
    LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, (programKey_ + kOverridesSubkey).c_str(), 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, key.Receive(), nullptr);
    // A failure is only reported; the object still counts as built, so its destructor runs.
    if (result != ERROR_SUCCESS) {
        ReportProblem("cannot make the DLL overrides of " + Narrow(programName) + ", error " + std::to_string(result));
        return;
    }
    // Counts the terminating null, so an empty load order is still stored as a string of 2 bytes.
    DWORD bytes = static_cast<DWORD>((loadOrder.size() + 1) * sizeof(wchar_t));
    result = RegSetValueExW(key.Get(), dll.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(loadOrder.c_str()), bytes);
    if (result != ERROR_SUCCESS)
        ReportProblem("cannot set the load order of " + Narrow(dll) + ", error " + std::to_string(result));
}

// Deletes the program's whole key, including overrides of other DLLs set below it.
WineDllOverride::~WineDllOverride() { RegDeleteTreeW(HKEY_CURRENT_USER, programKey_.c_str()); }

} // namespace testenv
