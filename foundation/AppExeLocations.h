#pragma once

namespace qor {

// Where the product's main program, TaviApp.exe, may be installed, in the order they are tried:
// "Orvane Tavi" under Program Files (x86), then under Program Files, then "Orvane Velloran" in the
// same order.
const int kAppExeLocationCount = 4;
extern const wchar_t* const kAppExeLocations[kAppExeLocationCount];

} // namespace qor
