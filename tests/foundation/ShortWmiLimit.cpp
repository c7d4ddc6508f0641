#include "Wmi.h"

// Linked with a program's own entry into a test build of the launcher or of Sweeper32.exe: the
// architecture question waits one second for WMI instead of half a minute, so that a test of a
// WMI that never answers runs the whole program in a few seconds.

namespace {

const unsigned long kShortLimitMs = 1000;

// Before WinMain runs.
const bool kInstalled = (qor::SetWmiTimeLimitForTests(kShortLimitMs), true);

} // namespace
