#include "ChildProcesses.h"

#include <objbase.h>
#include <shellapi.h>

#include "LogFile.h"
#include "OwnedHandle.h"

namespace {

const int kCannotStart = 1603;
const wchar_t kSystemProgramFormat[] = L"%s\\%s.exe";
const wchar_t kElevateVerb[] = L"runas";
const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kStartFailedLine[] = L"CreateProcess failed (%d): %s";

StartRefusal g_startRefusal = nullptr;

// The process and thread handles CreateProcessW handed out, closed when the owner goes.
class ProcessHandles {
public:
    explicit ProcessHandles(const PROCESS_INFORMATION& started)
        : process_(started.hProcess), thread_(started.hThread) {}
    HANDLE Process() const { return process_.Get(); }
    void CloseThread() { thread_.Reset(); }

private:
    OwnedHandle process_;
    OwnedHandle thread_;
};

// The shell may hand the start to extensions that live in COM; it asks for an apartment.
class ComApartment {
public:
    ComApartment() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (initialised_)
            CoUninitialize();
    }

private:
    ComApartment(const ComApartment&);
    ComApartment& operator=(const ComApartment&);
    bool initialised_;
};

// Waits for the child to end; returns what GetExitCodeProcess returned.
BOOL WaitForExit(HANDLE process, DWORD& exitCode) {
    WaitForSingleObject(process, INFINITE);
    return GetExitCodeProcess(process, &exitCode);
}

} // namespace

void SetStartRefusalForTests(StartRefusal refusal) { g_startRefusal = refusal; }

void LogStartFailure(DWORD error, const wchar_t* program) {
    CLOGFile::Get(kLoggerName)->LogW(kStartFailedLine, static_cast<int>(error), program ? program : L"");
}

ChildRun StartAndWait(qor::String commandLine) {
    ChildRun run = {false, 0, FALSE, 0};
    if (g_startRefusal) {
        run.startError = g_startRefusal(commandLine.Text());
        if (run.startError != 0)
            return run;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    wchar_t* writable = commandLine.GetBuffer(commandLine.Length() + 1);
    if (!CreateProcessW(nullptr, writable, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        run.startError = GetLastError();
        return run;
    }
    ProcessHandles child(started);
    run.started = true;
    run.gotExitCode = WaitForExit(child.Process(), run.exitCode);
    return run;
}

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
    path.Format(kSystemProgramFormat, folder.Text(), program.Text());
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
    PROCESS_INFORMATION started = {};
    if (application.IsEmpty() ||
        !CreateProcessW(application.Text(), const_cast<wchar_t*>(writable.Text()), &processAttributes,
                        &threadAttributes, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup, &started)) {
        LogStartFailure(application.IsEmpty() ? ERROR_PATH_NOT_FOUND : GetLastError(), application.Text());
        return kCannotStart;
    }
    ProcessHandles child(started);
    child.CloseThread();
    DWORD exitCode = kCannotStart;
    WaitForExit(child.Process(), exitCode);
    return static_cast<int>(exitCode);
}

DWORD RunElevatedAndWait(const wchar_t* program, const wchar_t* parameters, const wchar_t* directory) {
    ComApartment apartment;
    SHELLEXECUTEINFOW start = {};
    start.cbSize = sizeof start;
    // No error boxes: the launcher shows no window; a failure is reported by its caller.
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    start.lpVerb = kElevateVerb;
    start.lpFile = program;
    start.lpParameters = parameters;
    start.lpDirectory = directory;
    start.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&start)) {
        DWORD error = GetLastError();
        return error != 0 ? error : ERROR_GEN_FAILURE;
    }
    OwnedHandle child(start.hProcess);
    if (child.IsValid())
        WaitForSingleObject(child.Get(), INFINITE);
    return 0;
}
