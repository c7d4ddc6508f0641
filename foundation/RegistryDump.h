#pragma once

#include <windows.h>

namespace qor {

// Writes a key, its subkeys (recursively, last index first) and its values into the log.
void DumpRegistry(HKEY root, const wchar_t* path);

} // namespace qor
