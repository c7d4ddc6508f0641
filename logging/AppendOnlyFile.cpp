#include "AppendOnlyFile.h"

#include "FileRangeLock.h"
#include "NewFile.h"

namespace {

// Locking a range needs read or write-data access on Windows; reading takes nothing from the
// append-only guarantee.
const DWORD kOnlyWriterAccess = FILE_APPEND_DATA;
const DWORD kSharedWritersAccess = FILE_APPEND_DATA | FILE_READ_DATA;

// The locked byte lies far past the end of any log, so that readers of the file never meet it.
const ULONGLONG kAppendLockOffset = 0x7FFFFFFF00000000ULL;
const ULONGLONG kAppendLockLength = 1;

} // namespace

AppendOnlyFile::AppendOnlyFile() : shared_(false), lockWithheld_(false) {}

AppendOnlyFile::~AppendOnlyFile() { Close(); }

DWORD AppendOnlyFile::Open(const wchar_t* path, Sharing sharing, SECURITY_ATTRIBUTES* security) {
    Close();
    if (sharing == kOnlyWriter)
        return CreateNewFile(path, kOnlyWriterAccess, FILE_SHARE_READ, security, handle_);
    HANDLE file = CreateFileW(path, kSharedWritersAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, security, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    handle_.Reset(file);
    shared_ = true;
    return ERROR_SUCCESS;
}

// A lock that cannot be had does not keep the line out: the append-only handle still places it
// at the end, and only a platform without atomic appends could mix it with another writer's.
bool AppendOnlyFile::Append(const char* data, DWORD length) {
    if (!IsOpen())
        return true;
    FileRangeLock lock;
    if (shared_)
        lock = FileRangeLock(handle_.Get(), kAppendLockOffset, kAppendLockLength, lockWithheld_ ? 0 : kLockPatience);
    bool waitedInVain = shared_ && !lockWithheld_ && lock.Error() == ERROR_LOCK_VIOLATION;
    lockWithheld_ = lockWithheld_ || waitedInVain;
    DWORD written = 0;
    WriteFile(handle_.Get(), data, length, &written, nullptr);
    if (written < length)
        FlushFileBuffers(handle_.Get());
    return !waitedInVain;
}

void AppendOnlyFile::Close() {
    handle_.Reset();
    shared_ = false;
    lockWithheld_ = false;
}
