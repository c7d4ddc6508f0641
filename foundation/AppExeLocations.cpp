#include "AppExeLocations.h"

namespace qor {

// Written out in full: they name the installations' own folders, not the system's Program Files
// folders.
const wchar_t* const kAppExeLocations[kAppExeLocationCount] = {
    L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe",
    L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe",
    L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Velloran\\TaviApp.exe",
    L"C:\\Program Files\\Orvane Corporation\\Orvane Velloran\\TaviApp.exe",
};

} // namespace qor
