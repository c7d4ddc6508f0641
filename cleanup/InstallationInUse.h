#pragma once

#include <vector>

#include "String.h"

namespace qor {

// A TaviApp.exe found at one of its four places.
struct FoundApp {
    int location;  // its place, in the order of kAppExeLocations
    String path;
    String version;  // the empty text when it has none
};

// Every place that holds a TaviApp.exe, in the places' order.
std::vector<FoundApp> FindAppExes();

// Which of the found programs belongs to the installation in use: the first whose file version
// one of the product's registered versions names. A leftover program in an earlier place is
// then not taken for it. When none is named, the first found, as when only one was found; -1
// when none was found.
int InstallationInUse(const std::vector<FoundApp>& found, const std::vector<String>& registeredVersions);

} // namespace qor
