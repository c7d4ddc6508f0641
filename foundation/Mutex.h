/*
 * Wraps a Windows critical section, which its owning thread may enter again if each Enter gets its
 * own Leave; AutoLock pairs the two over a scope, early returns included.
 */
#pragma once

#include <windows.h>

namespace qor {

// A critical section and its scope lock.
class Mutex {
public:
    Mutex() { InitializeCriticalSection(&section_); }
    virtual ~Mutex() { DeleteCriticalSection(&section_); }
    void Enter() { EnterCriticalSection(&section_); }
    void Leave() { LeaveCriticalSection(&section_); }

private:
    Mutex(const Mutex&);
    Mutex& operator=(const Mutex&);
    CRITICAL_SECTION section_;
};

class AutoLock {
public:
    explicit AutoLock(Mutex* mutex) : mutex_(mutex) { mutex_->Enter(); }
    virtual ~AutoLock() { mutex_->Leave(); }

private:
    AutoLock(const AutoLock&);
    AutoLock& operator=(const AutoLock&);
    // Not owned: it must not be null and must outlive the lock.
    Mutex* mutex_;
};

} // namespace qor
