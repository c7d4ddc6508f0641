#pragma once

namespace qor {

// Removes the product's program folders, shared folders and shortcuts. With keepDetected, the
// installation whose TaviApp.exe is found first keeps its own folders and shortcuts.
void RemoveProductFolders(bool keepDetected);
// The same for the installation whose TaviApp.exe is at the given place (in the order of
// kAppExeLocations), wherever else one is found; -1 removes everything.
void RemoveProductFoldersNotOf(int appExeLocation);

} // namespace qor
