/*
 * Holds one open registry key and closes it on destruction or before another takes its place.
 */
#pragma once

#include <windows.h>

// Owner of one open registry key of the fuzzer.
class KeyHandle {
public:
    KeyHandle() : key_(nullptr) {}
    ~KeyHandle() { Close(); }
    HKEY Get() const { return key_; }
    HKEY* Out() {
        Close();
        return &key_;
    }
    void Reset(HKEY key) {
        Close();
        key_ = key;
    }
    // The caller must close the returned key; the object is empty afterwards.
    HKEY Release() {
        HKEY key = key_;
        key_ = nullptr;
        return key;
    }
    void Close() {
        if (key_)
            RegCloseKey(key_);
        key_ = nullptr;
    }

private:
    // Private, since two copies would close the same key twice.
    KeyHandle(const KeyHandle&);
    KeyHandle& operator=(const KeyHandle&);
    HKEY key_;
};
