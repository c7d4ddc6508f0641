#include "ProcessStart.h"

#include <cstdio>
#include <string>

#include "Text.h"

namespace testenv {

namespace {

const char kRetryNotice[] = "process start: %s answered ERROR_INTERNAL_ERROR (1359) on attempt %d of %d; %s\n";

std::string ProgramNamed(const wchar_t* application, const wchar_t* commandLine) {
    return Narrow(application ? application : commandLine ? commandLine : L"<nothing>");
}

} // namespace

BOOL StartProcess(const wchar_t* application, wchar_t* commandLine, BOOL inheritHandles, DWORD flags,
                  const wchar_t* directory, STARTUPINFOW* startup, PROCESS_INFORMATION* started) {
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(application, commandLine, nullptr, nullptr, inheritHandles, flags, nullptr, directory,
                           startup, started))
            return TRUE;
        DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR)
            return FALSE;
        bool last = attempt >= kProcessStartAttempts;
        std::fprintf(stderr, kRetryNotice, ProgramNamed(application, commandLine).c_str(), attempt,
                     kProcessStartAttempts, last ? "giving up" : "trying again");
        std::fflush(stderr);
        SetLastError(error);
        if (last)
            return FALSE;
    }
}

} // namespace testenv
