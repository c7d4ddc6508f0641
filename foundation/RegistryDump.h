#pragma once

#include <windows.h>

namespace qor {

// How many levels below the key it was given the dump goes at most. Real configuration trees are
// a few levels deep; the bound keeps the recursion's stack small whatever a user put there.
const int kMaxDumpDepth = 128;

// Writes a key, its subkeys (recursively, last index first) and its values into the log.
void DumpRegistry(HKEY root, const wchar_t* path);

} // namespace qor
