#pragma once

#include <vector>

#include "RegistryImage.h"

// The registry places the cleanup tool reads and edits, as the fuzzer plants into them.
namespace cleanupareas {

extern const wchar_t kUserSettingsKey[];     // HKCU, dumped
extern const wchar_t kMachineSettingsKey[];  // HKLM, dumped
extern const wchar_t kProductsKey[];
extern const wchar_t kAdvertisedKey[];
extern const wchar_t kClassesUpgradeCodes[];    // the parent of the product's upgrade code key
extern const wchar_t kInstallerUpgradeCodes[];
extern const wchar_t kProductUpgradeCode[];     // packed
extern const wchar_t kComponentsKey[];
extern const wchar_t kFeaturesKey[];
extern const wchar_t kUninstallKey[];
extern const wchar_t kWow64UninstallKey[];
extern const wchar_t kKeptUninstallEntry[];  // kept whenever the program's version is known
extern const wchar_t* const kProductNames[3];
extern const wchar_t* const kSettingValues[2];  // the logger's own settings: never planted

// Every tree the fuzzer watches.
std::vector<RegistryArea> All();

// "HKLM\<key>" as the registry images name it.
std::wstring Machine(const wchar_t* key);

} // namespace cleanupareas
