#include <windows.h>
#include <comdef.h>

#include <cwchar>
#include <new>
#include <string>

#include "ChildProcesses.h"

// Linked with the launcher's own entry into a test build of the launcher: the first start of a
// child program (the cleanup tool's) throws, as an allocation failure of the string class or a
// COM error of the WMI query would, in the middle of the sequence and before the installer runs.
// A launcher folder whose name holds "com-error" gets the COM error, which is no std::exception;
// any other gets std::bad_alloc.

namespace {

const wchar_t kComErrorFolderMark[] = L"com-error";
const wchar_t kThrowingNote[] = L"test launcher: throws at the start of ";

DWORD ThrowAtTheStart(const wchar_t* commandLine) {
    // Said on the debugger output, so that a test sees the throw happened.
    std::wstring note = std::wstring(kThrowingNote) + (commandLine ? commandLine : L"");
    OutputDebugStringW(note.c_str());
    if (commandLine && wcsstr(commandLine, kComErrorFolderMark))
        throw _com_error(E_OUTOFMEMORY);
    throw std::bad_alloc();
}

// Before WinMain runs.
const bool kInstalled = (SetStartRefusalForTests(ThrowAtTheStart), true);

} // namespace
