#pragma once

// The Windows Installer and Add/Remove Programs keys the cleanup tool walks, as the benchmark
// seeds and walks them.
namespace installerkeys {

const wchar_t kProductsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products";
const wchar_t kAdvertisedKey[] = L"SOFTWARE\\Classes\\Installer\\Products";
const wchar_t kClassesUpgradeKey[] = L"SOFTWARE\\Classes\\Installer\\UpgradeCodes\\9E24B7C15A08D63F7C1E5D90A36B2F48";
const wchar_t kInstallerUpgradeKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes\\9E24B7C15A08D63F7C1E5D90A36B2F48";
const wchar_t kComponentsKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components";
const wchar_t kFeaturesKey[] = L"SOFTWARE\\Classes\\Installer\\Features";
const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kWow64UninstallKey[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

} // namespace installerkeys
