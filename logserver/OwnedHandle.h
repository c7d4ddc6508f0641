#pragma once

#include <windows.h>

// Owner of one kernel handle (thread, event, pipe instance); closes it when it goes.
// Null and INVALID_HANDLE_VALUE both mean "no handle".
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    ~OwnedHandle() { Reset(); }

    OwnedHandle(OwnedHandle&& other) : handle_(other.handle_) { other.handle_ = nullptr; }
    OwnedHandle& operator=(OwnedHandle&& other) {
        if (this != &other) {
            Reset(other.handle_);
            other.handle_ = nullptr;
        }
        return *this;
    }

    HANDLE Get() const { return handle_; }
    bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

    void Reset(HANDLE handle = nullptr) {
        if (IsValid())
            CloseHandle(handle_);
        handle_ = handle;
    }

private:
    OwnedHandle(const OwnedHandle&);
    OwnedHandle& operator=(const OwnedHandle&);

    HANDLE handle_;
};
