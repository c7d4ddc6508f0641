#include "LogProfile.h"

// The launcher logs only through the log server's pipe; it has no file of its own.
const LogProfile& ActiveLogProfile() {
    static const LogProfile profile = {LogProfile::kLauncher, "MODULE", nullptr, nullptr};
    return profile;
}
