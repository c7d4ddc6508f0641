#pragma once

#include <windows.h>

// An exclusive lock on a range of bytes of an open file (LockFileEx), held from its construction
// until the object goes. A process that ends holding one loses it with its handle, so waiting for
// a lock never hangs on a dead holder.
class FileRangeLock {
public:
    // Holds nothing.
    FileRangeLock() : file_(nullptr), range_(), length_(0), held_(false) {}
    // Waits until the range is had; Held() tells whether it was (a file system without range
    // locks refuses it).
    FileRangeLock(HANDLE file, ULONGLONG offset, ULONGLONG length) : file_(file), range_(), length_(length) {
        range_.Offset = LowPart(offset);
        range_.OffsetHigh = HighPart(offset);
        held_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, LowPart(length_), HighPart(length_), &range_) != FALSE;
    }
    ~FileRangeLock() { Unlock(); }

    FileRangeLock(FileRangeLock&& other) noexcept
        : file_(other.file_), range_(other.range_), length_(other.length_), held_(other.held_) {
        other.held_ = false;
    }
    FileRangeLock& operator=(FileRangeLock&& other) noexcept {
        if (this != &other) {
            Unlock();
            file_ = other.file_;
            range_ = other.range_;
            length_ = other.length_;
            held_ = other.held_;
            other.held_ = false;
        }
        return *this;
    }
    FileRangeLock(const FileRangeLock&) = delete;
    FileRangeLock& operator=(const FileRangeLock&) = delete;

    bool Held() const { return held_; }

private:
    static DWORD LowPart(ULONGLONG value) { return static_cast<DWORD>(value & 0xFFFFFFFFu); }
    static DWORD HighPart(ULONGLONG value) { return static_cast<DWORD>(value >> 32); }

    void Unlock() {
        if (held_)
            UnlockFileEx(file_, 0, LowPart(length_), HighPart(length_), &range_);
        held_ = false;
    }

    HANDLE file_;
    OVERLAPPED range_;
    ULONGLONG length_;
    bool held_;
};
