#pragma once

#include <windows.h>

// The configured level from the registry data of the "LogLevel" value: a REG_DWORD as it is; a
// string (REG_SZ, REG_EXPAND_SZ) when it holds a decimal number and nothing else, as a deployer
// who typed "5" into a string value meant it. False for anything else, which leaves the level
// as it was: read as raw bytes, the string "0" would be 48 and log everything.
bool LevelFromValue(DWORD type, const BYTE* data, DWORD size, LONG& level);
