#pragma once

#include "String.h"

// The folder that holds the launcher file, without a trailing backslash. The module is looked up
// by its shipped file name; a renamed launcher logs that failure and uses the process's own
// program file. False only when the program file's path cannot be read.
bool GetLauncherDirectory(qor::String& directory);

// The text of a launcher folder; an unknown one (no text at all) counts as the empty text, so
// that the paths made from it start at the drive's root.
const wchar_t* LauncherFolderText(const qor::String& directory);
