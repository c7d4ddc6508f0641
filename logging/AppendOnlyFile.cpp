#include "AppendOnlyFile.h"

namespace {

// Locking a range needs read or write-data access on Windows; reading takes nothing from the
// append-only guarantee.
const DWORD kOnlyWriterAccess = FILE_APPEND_DATA;
const DWORD kSharedWritersAccess = FILE_APPEND_DATA | FILE_READ_DATA;

// The locked byte lies far past the end of any log, so that readers of the file never meet it.
const DWORD kAppendLockOffsetHigh = 0x7FFFFFFF;
const DWORD kAppendLockLength = 1;

// Holds the append lock of a shared file while it lives. Writers that die holding it lose it
// with their handle, so waiting for it cannot hang on a dead writer.
class AppendLock {
public:
    AppendLock(HANDLE file, bool needed) : file_(file), locked_(false), range_() {
        range_.OffsetHigh = kAppendLockOffsetHigh;
        if (needed)
            locked_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, kAppendLockLength, 0, &range_) != FALSE;
    }
    ~AppendLock() {
        if (locked_)
            UnlockFileEx(file_, 0, kAppendLockLength, 0, &range_);
    }

private:
    AppendLock(const AppendLock&);
    AppendLock& operator=(const AppendLock&);
    HANDLE file_;
    bool locked_;
    OVERLAPPED range_;
};

} // namespace

AppendOnlyFile::AppendOnlyFile() : handle_(INVALID_HANDLE_VALUE), shared_(false) {}

AppendOnlyFile::~AppendOnlyFile() { Close(); }

DWORD AppendOnlyFile::Open(const wchar_t* path, Sharing sharing) {
    Close();
    bool shared = sharing == kSharedWriters;
    DWORD share = shared ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    handle_ = CreateFileW(path, shared ? kSharedWritersAccess : kOnlyWriterAccess, share, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE)
        return GetLastError();
    shared_ = shared;
    return ERROR_SUCCESS;
}

// A lock that cannot be had (a file system without range locks) does not keep the line out:
// the append-only handle still places it at the end.
void AppendOnlyFile::Append(const char* data, DWORD length) {
    if (!IsOpen())
        return;
    AppendLock lock(handle_, shared_);
    DWORD written = 0;
    WriteFile(handle_, data, length, &written, nullptr);
    if (written < length)
        FlushFileBuffers(handle_);
}

void AppendOnlyFile::Close() {
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    shared_ = false;
}
