#pragma once

// Where the product lives on a machine: its configuration keys, its program's locations and the
// folders and shortcuts that the cleanup tool removes.
namespace testenv {

extern const wchar_t kUserSettingsKey[];     // under HKEY_CURRENT_USER
extern const wchar_t kMachineSettingsKey[];  // under HKEY_LOCAL_MACHINE
extern const wchar_t kLogLevelValue[];       // the loggers' settings in those keys
extern const wchar_t kLogEnableValue[];

// TaviApp.exe where the product's packages put it, 64-bit and 32-bit alike on their own system.
extern const wchar_t kInstalledApp[];
// The four places the cleanup tool looks for TaviApp.exe, in its order.
extern const wchar_t* const kAppExeLocations[4];
// Every folder and shortcut of the product that a full cleanup removes.
extern const wchar_t* const kProductFolders[22];

// Removes the product's folders and shortcuts and the folders around them that tests make, so
// that a test starts and ends with none.
void RemoveProductFolders();

} // namespace testenv
