#pragma once

#include <string>

#include "RegistryValueGuard.h"
#include "StandInLocator.h"

namespace standin {

// The stand-in locator library of the build registered under the locator's class id in the
// prefix while the object lives; the system's own registration comes back when it goes.
class Registration {
public:
    Registration();
    bool Registered() const { return registered_; }

private:
    testenv::RegistryValueGuard locatorClass_;
    bool registered_;
};

// The stand-in's mode in this program's environment while the object lives, and so in the
// environment of every program it starts; the programs that run beside the test never have it.
class Mode {
public:
    explicit Mode(const wchar_t* mode);
    ~Mode();
    Mode(const Mode&) = delete;
    Mode& operator=(const Mode&) = delete;
};

} // namespace standin
