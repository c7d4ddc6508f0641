#pragma once

// The Windows Installer's and Add/Remove Programs' keys under HKEY_LOCAL_MACHINE that the
// cleanup tool walks, as the tests, the fuzzer and the benchmark plant into them and look at them.
namespace testenv {

extern const wchar_t kProductsKey[];       // ...\UserData\S-1-5-18\Products (per-machine products)
extern const wchar_t kAdvertisedKey[];     // SOFTWARE\Classes\Installer\Products
extern const wchar_t kClassesUpgradeCodesKey[];    // parents of the keys of each upgrade code
extern const wchar_t kInstallerUpgradeCodesKey[];
extern const wchar_t kProductUpgradeCode[];  // the product's upgrade code, packed
extern const wchar_t kClassesUpgradeKey[];    // the product's upgrade code key under each parent
extern const wchar_t kInstallerUpgradeKey[];
extern const wchar_t kComponentsKey[];
extern const wchar_t kFeaturesKey[];
extern const wchar_t kUninstallKey[];
extern const wchar_t kWow64UninstallKey[];  // the 32-bit view's, as a 64-bit program sees it

} // namespace testenv
