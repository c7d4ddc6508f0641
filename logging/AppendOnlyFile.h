#pragma once

#include <windows.h>

#include "OwnedHandle.h"

// A log file opened for appending only (FILE_APPEND_DATA without FILE_WRITE_DATA): the system
// puts every write whole at the file's end, whatever other handles write meanwhile. Where other
// processes may append to the same file, each append also tries for a lock on one byte far past
// any log's end, since not every platform places appends atomically (Wine 8 does not).
// The file stays open for readers that share reading and writing (viewers, editors,
// "Get-Content -Wait"): every line appended so far is in it.
class AppendOnlyFile {
public:
    enum Sharing {
        kOnlyWriter,     // a file this call creates new (see NewFile.h); others may only read it
        kSharedWriters,  // opened, or created when missing; others may append to it too
    };

    // How long an append waits for the append lock that another process holds.
    static const DWORD kLockPatience = 2000;
    // How long an append that the system refuses (a byte-range lock of a reader over the file,
    // a full disk) is tried again before Append gives up on it.
    static const DWORD kWritePatience = 2000;

    AppendOnlyFile();
    ~AppendOnlyFile();
    // Trades files with the other.
    void Swap(AppendOnlyFile& other);

    // Opens the file. Returns the Win32 error code: for kOnlyWriter ERROR_FILE_EXISTS when the
    // name is taken (see CreateNewFile for the others); for kSharedWriters
    // ERROR_SHARING_VIOLATION when another handle holds the file as only writer.
    // A file the call creates gets `security` (null: the folder's inherited security).
    DWORD Open(const wchar_t* path, Sharing sharing, SECURITY_ATTRIBUTES* security = nullptr);
    bool IsOpen() const { return handle_.IsValid(); }
    enum Persistence {
        kPatiently,  // a refused write is tried again for kWritePatience
        kOnce,
    };
    // Writes the bytes at the end in one call; a short write is flushed, not completed. Once a
    // patient append was refused past the patience, later appends to this file are tried once
    // only. Returns ERROR_SUCCESS, or the error of the last try when the bytes did not go in.
    DWORD Append(const char* data, DWORD length, Persistence persistence = kPatiently);
    // Whether the last Append was the one that waited out the patience in vain because another
    // process kept the append lock: those bytes, and every later append's, went in without it.
    bool LockJustWithheld() const { return lockJustWithheld_; }
    void Close();

private:
    AppendOnlyFile(const AppendOnlyFile&);
    AppendOnlyFile& operator=(const AppendOnlyFile&);

    DWORD WriteOnce(const char* data, DWORD length);

    OwnedHandle handle_;
    bool shared_;
    // Once the lock was kept from this file past the patience, later appends try for it once
    // and do not wait: a holder that never lets go would otherwise cost every line the wait.
    bool lockWithheld_;
    bool lockJustWithheld_;
    // The same for writes: once refused past the patience, later writes are tried once.
    bool writeRefused_;
};
