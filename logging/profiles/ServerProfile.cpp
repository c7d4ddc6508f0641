#include "LogProfile.h"

// The log server writes bare lines into its own file, named after the stem it is started with.
const LogProfile& ActiveLogProfile() {
    static const LogProfile profile = {LogProfile::kServer, nullptr, nullptr, KIT_BUILD_VERSION};
    return profile;
}
