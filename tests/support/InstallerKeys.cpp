/*
 * Builds the registry paths from shared literal prefixes at compile time and hands eight of them
 * out as a list in the order of the cleanup passes.
 */
#include "InstallerKeys.h"

#include "KitVersion.h"

namespace testenv {

// Macros rather than constants, because only adjacent string literals join at compile time.
#define KIT_INSTALLER_KEY L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer"
#define KIT_CLASSES_UPGRADE_CODES L"SOFTWARE\\Classes\\Installer\\UpgradeCodes"

const wchar_t kProductsKey[] = KIT_INSTALLER_KEY L"\\UserData\\S-1-5-18\\Products";
const wchar_t kAdvertisedKey[] = L"SOFTWARE\\Classes\\Installer\\Products";
const wchar_t kClassesUpgradeCodesKey[] = KIT_CLASSES_UPGRADE_CODES;
const wchar_t kInstallerUpgradeCodesKey[] = KIT_INSTALLER_KEY L"\\UpgradeCodes";
const wchar_t kProductUpgradeCode[] = KIT_PRODUCT_UPGRADE_CODE_PACKED;
const wchar_t kClassesUpgradeKey[] = KIT_CLASSES_UPGRADE_CODES L"\\" KIT_PRODUCT_UPGRADE_CODE_PACKED;
const wchar_t kInstallerUpgradeKey[] = KIT_INSTALLER_KEY L"\\UpgradeCodes\\" KIT_PRODUCT_UPGRADE_CODE_PACKED;
const wchar_t kComponentsKey[] = KIT_INSTALLER_KEY L"\\UserData\\S-1-5-18\\Components";
const wchar_t kFeaturesKey[] = L"SOFTWARE\\Classes\\Installer\\Features";
const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kWow64UninstallKey[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Position i holds the key of pass i + 1, so a new key has to leave kWow64UninstallKey last,
// behind those that both tools walk.
std::vector<std::wstring> CleanupPassKeys() {
    return {kProductsKey,   kAdvertisedKey, kClassesUpgradeKey, kInstallerUpgradeKey,
            kComponentsKey, kFeaturesKey,   kUninstallKey,      kWow64UninstallKey};
}

} // namespace testenv
