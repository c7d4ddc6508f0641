#pragma once

#include <windows.h>

// A critical section, deleted with the object. It is neither copied nor moved: the system keeps
// the address of a section for as long as it exists.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&section_); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { EnterCriticalSection(&section_); }
    void Leave() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

// Holds a critical section from its construction until it goes; a lock that is moved passes the
// duty to leave the section on.
class SectionLock {
public:
    explicit SectionLock(CriticalSection& section) : section_(&section) { section_->Enter(); }
    ~SectionLock() { Leave(); }

    SectionLock(SectionLock&& other) noexcept : section_(other.section_) { other.section_ = nullptr; }
    SectionLock& operator=(SectionLock&& other) noexcept {
        if (this != &other) {
            Leave();
            section_ = other.section_;
            other.section_ = nullptr;
        }
        return *this;
    }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;

private:
    void Leave() {
        if (section_)
            section_->Leave();
        section_ = nullptr;
    }

    CriticalSection* section_;
};
