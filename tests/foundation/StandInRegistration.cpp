#include "StandInRegistration.h"

#include <windows.h>

#include "Harness.h"
#include "Paths.h"

namespace standin {

Registration::Registration() : locatorClass_(HKEY_LOCAL_MACHINE, kLocatorClassKey, {L""}), registered_(false) {
    if (!locatorClass_.KeyExists()) {
        testenv::ReportProblem("the prefix has no WMI locator to stand in for");
        return;
    }
    registered_ = locatorClass_.Set(L"", REG_SZ, testenv::BinPath(kLibraryName));
}

Mode::Mode(const wchar_t* mode) { SetEnvironmentVariableW(kModeVariable, mode); }

// Null removes the variable, so programs started later reach the system's locator.
Mode::~Mode() { SetEnvironmentVariableW(kModeVariable, nullptr); }

} // namespace standin
