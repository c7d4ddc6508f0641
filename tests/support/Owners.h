#pragma once

#include <windows.h>

// Owners of the support code's kernel handles and registry keys: each closes what it holds when
// it goes or takes another, and is never copied.
namespace testenv {

class HandleOwner {
public:
    explicit HandleOwner(HANDLE handle = nullptr) : handle_(handle) {}
    ~HandleOwner() { Reset(); }
    HandleOwner(const HandleOwner&) = delete;
    HandleOwner& operator=(const HandleOwner&) = delete;

    HANDLE Get() const { return handle_; }
    bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE handle = nullptr) {
        if (IsValid())
            CloseHandle(handle_);
        handle_ = handle;
    }
    HANDLE* Receive() {
        Reset();
        return &handle_;
    }

private:
    HANDLE handle_;
};

class KeyOwner {
public:
    explicit KeyOwner(HKEY key = nullptr) : key_(key) {}
    ~KeyOwner() { Reset(); }
    KeyOwner(const KeyOwner&) = delete;
    KeyOwner& operator=(const KeyOwner&) = delete;

    HKEY Get() const { return key_; }
    void Reset(HKEY key = nullptr) {
        if (key_)
            RegCloseKey(key_);
        key_ = key;
    }
    HKEY* Receive() {
        Reset();
        return &key_;
    }
    HKEY Release() {  // hands the key on to an owner of its own
        HKEY key = key_;
        key_ = nullptr;
        return key;
    }

private:
    HKEY key_;
};

} // namespace testenv
