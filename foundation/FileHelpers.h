#pragma once

#include "String.h"

namespace qor {

// Does anything match the path or wildcard pattern?
bool FileExists(const wchar_t* path);
// Deletes what the path or pattern matches, folders with their contents, logging every attempt.
// Links (reparse points) met inside a folder are removed as links, never followed.
void DeletePath(const wchar_t* path);
// The same, for places that other accounts may change meanwhile: each item is removed only
// through a handle opened at the path meant, so an item reached through a link put on the way
// after the caller checked it is left (its attempt is logged all the same).
void DeletePathWithoutLinks(const wchar_t* path);
// Copies what the source pattern matches into the destination folder, folders with their trees.
void CopyFolder(const wchar_t* source, const wchar_t* destination);
// Told of each file and folder DeletePath removed; failed attempts are not told.
class IRemovalObserver {
public:
    virtual ~IRemovalObserver() {}
    virtual void Removed(const wchar_t* path, bool isFolder) = 0;
};
// Makes DeletePath tell `observer` (null: nobody) from now on; returns the one it replaces.
IRemovalObserver* SetRemovalObserver(IRemovalObserver* observer);
// Finds TaviApp.exe at its four installation folders, in their order (see AppExeLocations.h):
// the number of the first location that has it, or -1.
int FindAppExeLocation();
// The same as the location's full path; the empty text when none has it.
bool FindAppExe(String& path);
// The fixed file version as "major.minor.build.revision", or the empty text.
void GetFileVersionString(const String& program, String& version);

} // namespace qor
