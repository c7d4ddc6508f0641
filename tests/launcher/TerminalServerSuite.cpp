#include "SystemChecks.h"

// Linked with the launcher's own entry into a test build of the launcher: the system answers
// that the terminal-server suite is present, as a terminal server does. Wine never reports the
// suite, so without this the launcher's switch into install mode cannot be seen here.

namespace {

bool SuitePresent() { return true; }

// Before WinMain runs.
const bool kInstalled = (SetTerminalSuiteProbeForTests(SuitePresent), true);

} // namespace
