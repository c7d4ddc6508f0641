#include "LogProfile.h"

// The launcher logs through the log server's pipe; when its server does not answer at its first
// line, into Stagehand.<date>.<time>.txt.
const LogProfile& ActiveLogProfile() {
    static const LogProfile profile = {LogProfile::kLauncher, "MODULE", L"Stagehand", KIT_BUILD_VERSION};
    return profile;
}
