#pragma once

#include <vector>

#include "InstallerKeys.h"
#include "ProductPlaces.h"
#include "RegistryImage.h"

// The registry places the cleanup tool reads and edits, as the fuzzer plants into them.
namespace cleanupareas {

// The product's configuration keys (dumped by the tool) and the Windows Installer's keys.
using testenv::kUserSettingsKey;
using testenv::kMachineSettingsKey;
using testenv::kProductsKey;
using testenv::kAdvertisedKey;
using testenv::kClassesUpgradeCodesKey;    // the parent of the product's upgrade code key
using testenv::kInstallerUpgradeCodesKey;
using testenv::kProductUpgradeCode;        // packed
using testenv::kComponentsKey;
using testenv::kFeaturesKey;
using testenv::kUninstallKey;
using testenv::kWow64UninstallKey;

extern const wchar_t kKeptUninstallEntry[];  // kept whenever the program's version is known
extern const wchar_t* const kProductNames[3];
extern const wchar_t* const kSettingValues[2];  // the logger's own settings: never planted

// Every tree the fuzzer watches.
std::vector<RegistryArea> All();

// "HKLM\<key>" as the registry images name it.
std::wstring Machine(const wchar_t* key);

} // namespace cleanupareas
