#pragma once

#include <windows.h>

// Under load, Wine's process start now and then answers ERROR_INTERNAL_ERROR (1359) for a start
// that works when it is tried again. The test programs, fuzzers and benchmarks start their
// programs here: that one answer is tried again, each time with a line on standard error naming
// the program and the attempt; any other error, or a 1359 that persists, is returned as
// CreateProcessW returns it. The kit's own programs start their children once, as they ship.
namespace testenv {

const int kProcessStartAttempts = 5;

// CreateProcessW without security attributes; the last error is the last attempt's.
BOOL StartProcess(const wchar_t* application, wchar_t* commandLine, BOOL inheritHandles, DWORD flags,
                  const wchar_t* directory, STARTUPINFOW* startup, PROCESS_INFORMATION* started);

} // namespace testenv
