#pragma once

#include "FileOverlay.h"
#include "RegistryOverlay.h"

namespace qor {

// A run of the cleanup that changes nothing. For as long as it lives, the registry (both views)
// and the file system are only read: every deletion and key creation goes through the one place
// that makes it (RegKey, DeletePath), which notes it in an overlay instead, and every later read
// through those places sees the machine as the real run would see it at that point. So the
// passes run unchanged and log what they would do; the run's undo file becomes its preview file.
class Preview {
public:
    Preview();  // logs that nothing is changed
    ~Preview();

    // Is a preview running in this process?
    static bool IsOn();

    // Logs what a real run would have deleted.
    void LogSummary() const;

private:
    Preview(const Preview&);
    Preview& operator=(const Preview&);

    RegistryOverlay registry_;
    FileOverlay files_;
};

// The argument text asks for a preview: it holds "/preview" in any letter case.
bool AsksForPreview(const wchar_t* arguments);

} // namespace qor
