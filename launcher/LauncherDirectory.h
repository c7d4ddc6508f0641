#pragma once

#include "String.h"

// The folder that holds the launcher file, without a trailing backslash. The module is found by
// its shipped file name; a renamed launcher logs the failure and returns false.
bool GetLauncherDirectory(qor::String& directory);
