#include "CleanupAreas.h"

namespace cleanupareas {

const wchar_t kUserSettingsKey[] = L"Software\\Orvane Corporation\\Orvane Tavi";
const wchar_t kMachineSettingsKey[] = L"SOFTWARE\\Orvane Corporation\\Orvane Tavi";
const wchar_t kProductsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products";
const wchar_t kAdvertisedKey[] = L"SOFTWARE\\Classes\\Installer\\Products";
const wchar_t kClassesUpgradeCodes[] = L"SOFTWARE\\Classes\\Installer\\UpgradeCodes";
const wchar_t kInstallerUpgradeCodes[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes";
const wchar_t kProductUpgradeCode[] = L"9E24B7C15A08D63F7C1E5D90A36B2F48";
const wchar_t kComponentsKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components";
const wchar_t kFeaturesKey[] = L"SOFTWARE\\Classes\\Installer\\Features";
const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kWow64UninstallKey[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kKeptUninstallEntry[] = L"{5D1A6C03-4E72-49B8-A3F5-60C8E2B91D47}";
const wchar_t* const kProductNames[3] = {L"Orvane(R) Tavi", L"Orvane(R) Velloran", L"Orvane\u00AE Velloran"};
const wchar_t* const kSettingValues[2] = {L"LogLevel", L"LogEnable"};

std::vector<RegistryArea> All() {
    return {
        {HKEY_CURRENT_USER, kUserSettingsKey}, {HKEY_LOCAL_MACHINE, kMachineSettingsKey},
        {HKEY_LOCAL_MACHINE, kProductsKey},    {HKEY_LOCAL_MACHINE, kAdvertisedKey},
        {HKEY_LOCAL_MACHINE, kClassesUpgradeCodes}, {HKEY_LOCAL_MACHINE, kInstallerUpgradeCodes},
        {HKEY_LOCAL_MACHINE, kComponentsKey},  {HKEY_LOCAL_MACHINE, kFeaturesKey},
        {HKEY_LOCAL_MACHINE, kUninstallKey},   {HKEY_LOCAL_MACHINE, kWow64UninstallKey},
    };
}

std::wstring Machine(const wchar_t* key) { return RegistryArea{HKEY_LOCAL_MACHINE, key}.FullPath(); }

} // namespace cleanupareas
