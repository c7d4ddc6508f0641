/*
 * Names the registry trees that the fuzzer images, compares and puts back, and the fixed strings
 * that go with them.
 */
#include "CleanupAreas.h"

namespace cleanupareas {

const wchar_t kKeptUninstallEntry[] = L"{5D1A6C03-4E72-49B8-A3F5-60C8E2B91D47}";
// The last name has the sign as one character where the others spell it "(R)", so an exact
// comparison tells them apart.
const wchar_t* const kProductNames[3] = {L"Orvane(R) Tavi", L"Orvane(R) Velloran", L"Orvane\u00AE Velloran"};
const wchar_t* const kSettingValues[2] = {testenv::kLogLevelValue, testenv::kLogEnableValue};

std::vector<RegistryArea> All() {
    // A key planted outside these trees would be neither compared nor put back.
    return {
        {HKEY_CURRENT_USER, kUserSettingsKey},
        {HKEY_LOCAL_MACHINE, kMachineSettingsKey},
        {HKEY_LOCAL_MACHINE, kProductsKey},
        {HKEY_LOCAL_MACHINE, kAdvertisedKey},
        {HKEY_LOCAL_MACHINE, kClassesUpgradeCodesKey},
        {HKEY_LOCAL_MACHINE, kInstallerUpgradeCodesKey},
        {HKEY_LOCAL_MACHINE, kComponentsKey},
        {HKEY_LOCAL_MACHINE, kFeaturesKey},
        {HKEY_LOCAL_MACHINE, kUninstallKey},
        {HKEY_LOCAL_MACHINE, kWow64UninstallKey},
    };
}

std::wstring Machine(const wchar_t* key) { return RegistryArea{HKEY_LOCAL_MACHINE, key}.FullPath(); }

} // namespace cleanupareas
