#include <windows.h>

#include <cwchar>
#include <string>

#include "ChildProcesses.h"

// Linked with the launcher's own entry into a test build of the launcher: Windows refuses to
// start the cleanup tool the way it refuses a program whose manifest requires administrator
// rights to a user's filtered token. Wine starts every such program, so without this the
// refusal cannot be seen here.

namespace {

const wchar_t kCleanupToolName[] = L"Sweeper";
const wchar_t kRefusedNote[] = L"test launcher: refused the start with 740: ";

DWORD RefuseTheCleanupTool(const wchar_t* commandLine) {
    if (!commandLine || !wcsstr(commandLine, kCleanupToolName))
        return 0;
    // Said on the debugger output, so that a test sees the refusal happened.
    std::wstring note = std::wstring(kRefusedNote) + commandLine;
    OutputDebugStringW(note.c_str());
    return ERROR_ELEVATION_REQUIRED;
}

// Before WinMain runs.
const bool kInstalled = (SetStartRefusalForTests(RefuseTheCleanupTool), true);

} // namespace
