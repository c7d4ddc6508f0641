#pragma once

#include <windows.h>

// An exclusive lock on a range of bytes of an open file (LockFileEx), held from its construction
// until the object goes. Any process that can open the file can hold a range of it, for as long
// as it likes: the lock is therefore tried for a bounded time only, never waited for without end.
class FileRangeLock {
public:
    // Holds nothing.
    FileRangeLock() : file_(nullptr), range_(), length_(0), held_(false), error_(ERROR_SUCCESS) {}
    // Tries for the range until it is had or `patience` milliseconds have passed. Held() tells
    // whether it was; Error() why not: ERROR_LOCK_VIOLATION when another handle kept it that
    // long, another code when the file system has no range locks.
    FileRangeLock(HANDLE file, ULONGLONG offset, ULONGLONG length, DWORD patience)
        : file_(file), range_(), length_(length), held_(false), error_(ERROR_SUCCESS) {
        range_.Offset = LowPart(offset);
        range_.OffsetHigh = HighPart(offset);
        DWORD start = GetTickCount();
        DWORD pause = kFirstPause;
        while (!TryOnce() && error_ == ERROR_LOCK_VIOLATION && GetTickCount() - start < patience) {
            Sleep(pause);
            pause = pause * 2 < kLongestPause ? pause * 2 : kLongestPause;
        }
    }
    ~FileRangeLock() { Unlock(); }

    FileRangeLock(FileRangeLock&& other) noexcept
        : file_(other.file_), range_(other.range_), length_(other.length_), held_(other.held_), error_(other.error_) {
        other.held_ = false;
    }
    FileRangeLock& operator=(FileRangeLock&& other) noexcept {
        if (this != &other) {
            Unlock();
            file_ = other.file_;
            range_ = other.range_;
            length_ = other.length_;
            held_ = other.held_;
            error_ = other.error_;
            other.held_ = false;
        }
        return *this;
    }
    FileRangeLock(const FileRangeLock&) = delete;
    FileRangeLock& operator=(const FileRangeLock&) = delete;

    bool Held() const { return held_; }
    DWORD Error() const { return error_; }

private:
    // Pauses between tries grow from 1 ms to 50 ms: a lock held for one append is had again at
    // once, and a lock held for long costs few tries.
    static const DWORD kFirstPause = 1;
    static const DWORD kLongestPause = 50;

    static DWORD LowPart(ULONGLONG value) { return static_cast<DWORD>(value & 0xFFFFFFFFu); }
    static DWORD HighPart(ULONGLONG value) { return static_cast<DWORD>(value >> 32); }

    bool TryOnce() {
        held_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, LowPart(length_),
                           HighPart(length_), &range_) != FALSE;
        error_ = held_ ? ERROR_SUCCESS : GetLastError();
        return held_;
    }

    void Unlock() {
        if (held_)
            UnlockFileEx(file_, 0, LowPart(length_), HighPart(length_), &range_);
        held_ = false;
    }

    HANDLE file_;
    OVERLAPPED range_;
    ULONGLONG length_;
    bool held_;
    DWORD error_;
};
