#pragma once

namespace qor {

// Removes the product's program folders, shared folders and shortcuts. With keepDetected, the
// installation whose TaviApp.exe is found first keeps its own folders and shortcuts.
void RemoveProductFolders(bool keepDetected);

} // namespace qor
