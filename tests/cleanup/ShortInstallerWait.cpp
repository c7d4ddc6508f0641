#include "InstallerWait.h"

// Linked with the cleanup tool's own entry into a test build of the tool whose wait for a busy
// Windows Installer runs out after one second instead of 600, so that a test sees it run out.

namespace {

const int kTestWaitSeconds = 1;

// Before wWinMain runs.
const bool kInstalled = (qor::SetInstallerWaitLimitForTests(kTestWaitSeconds), true);

} // namespace
