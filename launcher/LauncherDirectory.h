#pragma once

#include <windows.h>

#include "String.h"

// The full path of a module's file in a buffer of `capacity` characters. False, with the error
// of GetLastError set, when it cannot be read or does not fit (ERROR_INSUFFICIENT_BUFFER, 122): a
// cut path names another file.
bool ReadModulePath(HMODULE module, wchar_t* path, DWORD capacity);

// The folder that holds the launcher file, without a trailing backslash. The module is looked up
// by its shipped file name; a renamed launcher logs that failure and uses the process's own
// program file. False, with a log line, when the program file's path cannot be read or is longer
// than 259 characters.
bool GetLauncherDirectory(qor::String& directory);

// The text of a launcher folder; an unknown one (no text at all) counts as the empty text, so
// that the paths made from it start at the drive's root.
const wchar_t* LauncherFolderText(const qor::String& directory);
