/*
 * Runs the system's msiexec.exe to its end and returns its exit code; installing and uninstalling
 * only compose the arguments, with /qn so that no window waits for an answer.
 */
#include "Msiexec.h"

#include "ChildProcess.h"
#include "Harness.h"
#include "Paths.h"
#include "Text.h"

namespace testenv {

DWORD RunMsiexec(const std::wstring& arguments, DWORD timeoutMs) {
    ChildOptions options;
    options.timeoutMs = timeoutMs;
    ChildResult result = RunChild(SystemProgram(L"msiexec.exe"), arguments, options);
    if (!result.started || result.timedOut) {
        ReportProblem("msiexec " + Narrow(arguments) +
                      (result.started ? std::string(" did not end in time")
                                      : ": not started, error " + std::to_string(result.startError)));
        return kMsiexecFailed;
    }
    // Passed on unjudged: 3010, for one, means success with a restart pending.
    return result.exitCode;
}

// The quotes keep a path with spaces one argument.
DWORD InstallPackage(const std::wstring& package) { return RunMsiexec(L"/I \"" + package + L"\" /qn"); }

DWORD UninstallProduct(const std::wstring& productCode) { return RunMsiexec(L"/X " + productCode + L" /qn"); }

} // namespace testenv
