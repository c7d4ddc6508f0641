#pragma once

#include <windows.h>

// How long the server waits before it tries again what failed `failures` times in a row: a
// lasting fault neither spins nor fills the log. One second, twice that after each further
// failure, at most 32 seconds.
DWORD RetryPause(unsigned int failures);
