#pragma once

namespace qor {

// Where the product's main program, TaviApp.exe, may be installed, in the order they are tried:
// the 32-bit and the 64-bit tree of "Orvane Tavi", then the same of "Orvane Velloran".
const int kAppExeLocationCount = 4;
extern const wchar_t* const kAppExeLocations[kAppExeLocationCount];

} // namespace qor
