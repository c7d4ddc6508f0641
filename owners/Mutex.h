#pragma once

#include <windows.h>

namespace qor {

// A critical section, deleted with the object. It is neither copied nor moved: the system keeps
// the address of a section for as long as it exists.
class Mutex {
public:
    Mutex() { InitializeCriticalSection(&section_); }
    virtual ~Mutex() { DeleteCriticalSection(&section_); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Enter() { EnterCriticalSection(&section_); }
    void Leave() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

// Holds a mutex from its construction until it goes.
class AutoLock {
public:
    explicit AutoLock(Mutex* mutex) : mutex_(mutex) { mutex_->Enter(); }
    virtual ~AutoLock() { mutex_->Leave(); }
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

private:
    Mutex* mutex_;
};

} // namespace qor
