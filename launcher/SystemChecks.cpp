#include "SystemChecks.h"

// The terminal-server check joins the run later.
void EnterTerminalInstallMode() {}
