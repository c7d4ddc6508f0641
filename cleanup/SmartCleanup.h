#pragma once

#include "TaviCleanUp.h"

namespace qor {

// Keeps the product's installation in use and removes every other registration of the product
// from the Windows Installer's and Add/Remove Programs' keys, after the folders and shortcuts of
// the installations not in use.
void TaviSmartCleanUp(TaviCleanUp& cleanUp);

} // namespace qor
