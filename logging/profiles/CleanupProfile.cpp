#include "LogProfile.h"

// The cleanup tool logs through the pipe when the launcher's log server runs, else into
// Sweeper.<date>.<time>.txt.
const LogProfile& ActiveLogProfile() {
    static const LogProfile profile = {LogProfile::kCleanup, "PRE_INST_CLN", L"Sweeper", KIT_BUILD_VERSION};
    return profile;
}
