#include "ChildProcesses.h"

#include <windows.h>

#include "ProcessHandles.h"

namespace {

const int kCannotStart = 1603;

} // namespace

qor::String SystemProgramPath(const wchar_t* commandLine) {
    qor::String program(commandLine);
    int blank = program.Find(L" ", 0);
    if (blank >= 0)
        program.Truncate(blank);
    qor::String folder;
    wchar_t* buffer = folder.GetBuffer(MAX_PATH + 1);
    UINT length = GetSystemDirectoryW(buffer, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return qor::String(L"");
    qor::String path;
    path.Format(L"%s\\%s.exe", folder.Text(), program.Text());
    return path;
}

int RunDetachedAndWait(const wchar_t* commandLine) {
    // The program is named by its full path in the system folder: searching for it would try
    // the launcher's own folder first, where anybody could have put a program of that name.
    qor::String application = SystemProgramPath(commandLine);
    qor::String writable(commandLine);  // CreateProcessW may change the text it is given
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    SECURITY_ATTRIBUTES processAttributes = {sizeof processAttributes, nullptr, TRUE};
    SECURITY_ATTRIBUTES threadAttributes = {sizeof threadAttributes, nullptr, FALSE};
    ProcessHandles child;
    if (application.IsEmpty() ||
        !CreateProcessW(application.Text(), const_cast<wchar_t*>(writable.Text()), &processAttributes,
                        &threadAttributes, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup, child.Get()))
        return kCannotStart;
    child.CloseThread();
    WaitForSingleObject(child.Process(), INFINITE);
    DWORD exitCode = kCannotStart;
    GetExitCodeProcess(child.Process(), &exitCode);
    return static_cast<int>(exitCode);
}
