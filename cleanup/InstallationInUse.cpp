#include "InstallationInUse.h"

#include "AppExeLocations.h"
#include "FileHelpers.h"
#include "VersionTest.h"

namespace qor {

std::vector<FoundApp> FindAppExes() {
    std::vector<FoundApp> found;
    for (int location = 0; location < kAppExeLocationCount; ++location) {
        if (!FileExists(kAppExeLocations[location]))
            continue;
        FoundApp app = {location, String(kAppExeLocations[location]), String(L"")};
        GetFileVersionString(app.path, app.version);
        found.push_back(app);
    }
    return found;
}

// An empty registered version is in use whatever the program's version, so it names none of
// several programs: were it to choose, the first leftover would win over the registered one.
int InstallationInUse(const std::vector<FoundApp>& found, const std::vector<String>& registeredVersions) {
    if (found.empty())
        return -1;
    for (size_t i = 0; i < found.size(); ++i)
        for (const String& registered : registeredVersions)
            if (!registered.IsEmpty() && RegisteredVersionMatches(found[i].version, registered))
                return static_cast<int>(i);
    return 0;
}

} // namespace qor
