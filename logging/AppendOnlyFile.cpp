#include "AppendOnlyFile.h"

#include "FileRangeLock.h"
#include "NewFile.h"

#include <utility>

namespace {

// Locking a range needs read or write-data access on Windows; reading takes nothing from the
// append-only guarantee.
const DWORD kOnlyWriterAccess = FILE_APPEND_DATA;
const DWORD kSharedWritersAccess = FILE_APPEND_DATA | FILE_READ_DATA;
const DWORD kReadersShare = FILE_SHARE_READ;
const DWORD kWritersShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The locked byte lies far past the end of any log, so that readers of the file never meet it.
const ULONGLONG kAppendLockOffset = 0x7FFFFFFF00000000ULL;
const ULONGLONG kAppendLockLength = 1;

// Pauses between the tries of a refused write grow from 1 ms to 50 ms, as those of the append
// lock do: a refusal of a moment costs little, a lasting one few tries.
const DWORD kFirstRetryPause = 1;
const DWORD kLongestRetryPause = 50;

} // namespace

AppendOnlyFile::AppendOnlyFile()
    : shared_(false), lockWithheld_(false), lockJustWithheld_(false), writeRefused_(false) {}

AppendOnlyFile::~AppendOnlyFile() { Close(); }

void AppendOnlyFile::Swap(AppendOnlyFile& other) {
    std::swap(handle_, other.handle_);
    std::swap(shared_, other.shared_);
    std::swap(lockWithheld_, other.lockWithheld_);
    std::swap(lockJustWithheld_, other.lockJustWithheld_);
    std::swap(writeRefused_, other.writeRefused_);
}

DWORD AppendOnlyFile::Open(const wchar_t* path, Sharing sharing, SECURITY_ATTRIBUTES* security) {
    Close();
    if (sharing == kOnlyWriter) {
        // The handle of the creation's checks holds DELETE, which a viewer would have to share.
        DWORD error = CreateNewFile(path, kOnlyWriterAccess, kReadersShare, security, handle_);
        return error == ERROR_SUCCESS ? ReopenWithoutDelete(path, kOnlyWriterAccess, kReadersShare, handle_) : error;
    }
    HANDLE file = CreateFileW(path, kSharedWritersAccess, kWritersShare, security, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    handle_.Reset(file);
    shared_ = true;
    return ERROR_SUCCESS;
}

DWORD AppendOnlyFile::Append(const char* data, DWORD length, Persistence persistence) {
    lockJustWithheld_ = false;
    if (!IsOpen())
        return ERROR_SUCCESS;
    DWORD error = WriteOnce(data, length);
    if (error == ERROR_SUCCESS || writeRefused_ || persistence == kOnce)
        return error;
    DWORD start = GetTickCount();
    DWORD pause = kFirstRetryPause;
    while (error != ERROR_SUCCESS && GetTickCount() - start < kWritePatience) {
        Sleep(pause);
        pause = pause * 2 < kLongestRetryPause ? pause * 2 : kLongestRetryPause;
        error = WriteOnce(data, length);
    }
    writeRefused_ = error != ERROR_SUCCESS;
    return error;
}

// A lock that cannot be had does not keep the line out: the append-only handle still places it
// at the end, and only a platform without atomic appends could mix it with another writer's.
DWORD AppendOnlyFile::WriteOnce(const char* data, DWORD length) {
    FileRangeLock lock;
    if (shared_)
        lock = FileRangeLock(handle_.Get(), kAppendLockOffset, kAppendLockLength, lockWithheld_ ? 0 : kLockPatience);
    bool waitedInVain = shared_ && !lockWithheld_ && lock.Error() == ERROR_LOCK_VIOLATION;
    lockWithheld_ = lockWithheld_ || waitedInVain;
    lockJustWithheld_ = lockJustWithheld_ || waitedInVain;
    DWORD written = 0;
    if (!WriteFile(handle_.Get(), data, length, &written, nullptr)) {
        DWORD error = GetLastError();
        return error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT;
    }
    if (written < length)
        FlushFileBuffers(handle_.Get());
    return ERROR_SUCCESS;
}

void AppendOnlyFile::Close() {
    handle_.Reset();
    shared_ = false;
    lockWithheld_ = false;
    lockJustWithheld_ = false;
    writeRefused_ = false;
}
