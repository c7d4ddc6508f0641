#include "AppendOnlyFile.h"

#include "FileRangeLock.h"

namespace {

// Locking a range needs read or write-data access on Windows; reading takes nothing from the
// append-only guarantee.
const DWORD kOnlyWriterAccess = FILE_APPEND_DATA;
const DWORD kSharedWritersAccess = FILE_APPEND_DATA | FILE_READ_DATA;

// The locked byte lies far past the end of any log, so that readers of the file never meet it.
const ULONGLONG kAppendLockOffset = 0x7FFFFFFF00000000ULL;
const ULONGLONG kAppendLockLength = 1;

// The append lock of a shared file; a file with one writer needs none.
FileRangeLock AppendLock(HANDLE file, bool shared) {
    return shared ? FileRangeLock(file, kAppendLockOffset, kAppendLockLength) : FileRangeLock();
}

} // namespace

AppendOnlyFile::AppendOnlyFile() : shared_(false) {}

AppendOnlyFile::~AppendOnlyFile() { Close(); }

DWORD AppendOnlyFile::Open(const wchar_t* path, Sharing sharing) {
    Close();
    bool shared = sharing == kSharedWriters;
    DWORD share = shared ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    HANDLE file = CreateFileW(path, shared ? kSharedWritersAccess : kOnlyWriterAccess, share, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    handle_.Reset(file);
    shared_ = shared;
    return ERROR_SUCCESS;
}

// A lock that cannot be had (a file system without range locks) does not keep the line out:
// the append-only handle still places it at the end.
void AppendOnlyFile::Append(const char* data, DWORD length) {
    if (!IsOpen())
        return;
    FileRangeLock lock = AppendLock(handle_.Get(), shared_);
    DWORD written = 0;
    WriteFile(handle_.Get(), data, length, &written, nullptr);
    if (written < length)
        FlushFileBuffers(handle_.Get());
}

void AppendOnlyFile::Close() {
    handle_.Reset();
    shared_ = false;
}
