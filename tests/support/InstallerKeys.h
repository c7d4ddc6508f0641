#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

// The keys of the cleanup's passes, in their order: passes 1 to 8 of the 64-bit tool. The 32-bit
// tool has the first seven; the last, the 32-bit view's Add/Remove Programs key, is the 64-bit
// tool's alone.
std::vector<std::wstring> CleanupPassKeys();
const size_t kPassesOf32BitTool = 7;

} // namespace testenv
