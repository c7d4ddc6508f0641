#pragma once

#include <windows.h>

#include "OwnedHandle.h"

// A log file opened for appending only (FILE_APPEND_DATA without FILE_WRITE_DATA): the system
// puts every write whole at the file's end, whatever other handles write meanwhile. Where other
// processes may append to the same file, each append also holds a lock on one byte far past any
// log's end, since not every platform places appends atomically (Wine 8 does not).
class AppendOnlyFile {
public:
    enum Sharing {
        kOnlyWriter,     // others may read the file but not write it
        kSharedWriters,  // others may append to it too
    };

    AppendOnlyFile();
    ~AppendOnlyFile();

    // Opens the file, creating it when it does not exist. Returns the Win32 error code:
    // ERROR_SHARING_VIOLATION when another handle writes a file opened as kOnlyWriter, or holds
    // it as only writer.
    DWORD Open(const wchar_t* path, Sharing sharing);
    bool IsOpen() const { return handle_.IsValid(); }
    // Writes the bytes at the end in one call; a short write is flushed, not completed.
    void Append(const char* data, DWORD length);
    void Close();

private:
    AppendOnlyFile(const AppendOnlyFile&);
    AppendOnlyFile& operator=(const AppendOnlyFile&);

    OwnedHandle handle_;
    bool shared_;
};
