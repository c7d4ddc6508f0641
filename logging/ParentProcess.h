#pragma once

#include <windows.h>

// The id of the process that started this one; 0 when it cannot be told, or when that process
// has ended (its id may then belong to a newer process).
DWORD ParentProcessId();
