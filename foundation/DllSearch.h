#pragma once

#include <windows.h>

namespace qor {

// Limits where the process looks for a library loaded by name to the system folder, so that
// a library a system DLL loads by name at run time is never taken from the program's own
// folder (a downloads folder, a writable share), nor from the current folder. Each program calls
// it as its first action. Where the system lacks SetDefaultDllDirectories (Vista, Windows 7 without
// its update), at least the current folder leaves the search. True when the search is limited to
// the system folder.
bool RestrictDllSearchToSystemFolder();

} // namespace qor
