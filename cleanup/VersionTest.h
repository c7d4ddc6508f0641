#pragma once

#include "String.h"

namespace qor {

// Does a registration's version name the installed program's file version? Its dot-separated
// numbers must equal the leading numbers of the file version, as values: 2.1.39 and 2.1.39.0
// name 2.1.39.0, 2.1.3 and 1.39.0 do not. A registered version that is present but empty names
// any known file version; a missing one, or an unknown file version, names nothing.
bool RegisteredVersionMatches(const String& fileVersion, const String& registeredVersion);

} // namespace qor
