#include "ChildProcess.h"

#include <winternl.h>

#include <map>

#include "Owners.h"
#include "ProcessStart.h"
#include "Text.h"

namespace testenv {

namespace {

std::wstring CommandLineOf(const std::wstring& program, const std::wstring& arguments) {
    std::wstring line = L"\"" + program + L"\"";
    if (!arguments.empty())
        line += L" " + arguments;
    return line;
}

std::wstring ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
    size_t units = info.nDebugStringLength;
    if (info.fUnicode) {
        std::wstring text(units, L'\0');
        SIZE_T got = 0;
        ReadProcessMemory(process, info.lpDebugStringData, &text[0], units * sizeof(wchar_t), &got);
        text.resize(got / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return text;
    }
    std::string bytes(units, '\0');
    SIZE_T got = 0;
    ReadProcessMemory(process, info.lpDebugStringData, &bytes[0], units, &got);
    bytes.resize(got);
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    std::wstring text;
    for (char c : bytes)
        text.push_back(static_cast<unsigned char>(c));
    return text;
}

struct OutputReader {
    HANDLE pipe;
    std::string* output;
};

DWORD WINAPI ReadAllOutput(void* parameter) {
    OutputReader* reading = static_cast<OutputReader*>(parameter);
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(reading->pipe, chunk, sizeof chunk, &got, nullptr) && got > 0)
        reading->output->append(chunk, got);
    return 0;
}

// The command line a process was started with, read from its process parameters. By the time
// the debugger hears of a new process they are in place.
std::wstring StartedCommandLine(HANDLE process) {
    PROCESS_BASIC_INFORMATION basic = {};
    ULONG length = 0;
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &length) != 0)
        return L"<unreadable>";
    PEB peb = {};
    RTL_USER_PROCESS_PARAMETERS parameters = {};
    SIZE_T got = 0;
    if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, &got) ||
        !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, &got))
        return L"<unreadable>";
    std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (!line.empty() && !ReadProcessMemory(process, parameters.CommandLine.Buffer, &line[0],
                                            parameters.CommandLine.Length, &got))
        return L"<unreadable>";
    return line;
}

// Wine starts its desktop process ("<system folder>\explorer.exe" /desktop) as a child of the first
// program of a session that needs the desktop, and it lives as long as the session's wineserver.
// It is nothing the program started: not waited for, not listed.
bool IsWineDesktop(const std::wstring& commandLine) {
    wchar_t folder[MAX_PATH];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    return Lower(commandLine) == Lower(L"\"" + std::wstring(folder) + L"\\explorer.exe\" /desktop");
}

// Runs the debug loop until the debuggee and every debugged descendant have ended; returns false
// on time-out. A debugger thread keeps every process it ever debugged: one that an earlier run
// left behind (or the queued exit of one, whose id the new child may even reuse) still reports
// here. Only the child's own tree counts: nothing before the child's creation, and no process
// whose creation this run did not see.
bool DebugUntilExit(DWORD childId, DWORD timeoutMs, ChildResult& result) {
    DWORD deadline = GetTickCount() + timeoutMs;
    bool childSeen = false;
    std::map<DWORD, HANDLE> running;  // process id: the handle the debugger was given
    std::map<DWORD, std::wstring> commandLines;  // of the running descendants
    for (;;) {
        DEBUG_EVENT event = {};
        DWORD left = deadline - GetTickCount();
        if (static_cast<int>(left) <= 0 || !WaitForDebugEvent(&event, left)) {
            for (const auto& debuggee : running)
                if (debuggee.first != childId)
                    DebugActiveProcessStop(debuggee.first);
            return false;
        }
        DWORD status = DBG_CONTINUE;
        bool ours = running.count(event.dwProcessId) != 0;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.dwProcessId == childId)
                childSeen = true;
            if (childSeen && event.dwProcessId != childId &&
                IsWineDesktop(StartedCommandLine(event.u.CreateProcessInfo.hProcess))) {
                if (event.u.CreateProcessInfo.hFile)
                    CloseHandle(event.u.CreateProcessInfo.hFile);
                ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
                DebugActiveProcessStop(event.dwProcessId);
                continue;
            }
            if (childSeen) {
                ours = true;
                running[event.dwProcessId] = event.u.CreateProcessInfo.hProcess;
                if (event.dwProcessId != childId) {
                    std::wstring line = StartedCommandLine(event.u.CreateProcessInfo.hProcess);
                    result.descendantCommandLines.push_back(line);
                    result.descendantEvents.push_back({true, line});
                    commandLines[event.dwProcessId] = line;
                }
            }
            if (event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT:
            if (ours)
                result.debugOutput.push_back(ReadDebugString(running[event.dwProcessId], event.u.DebugString));
            break;
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            if (ours) {
                running.erase(event.dwProcessId);
                if (event.dwProcessId != childId) {
                    result.descendantEvents.push_back({false, commandLines[event.dwProcessId]});
                    commandLines.erase(event.dwProcessId);
                }
                if (running.empty()) {
                    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
                    return true;
                }
            }
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
}

} // namespace

HANDLE StartChild(const std::wstring& program, const std::wstring& arguments) {
    std::wstring line = CommandLineOf(program, arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!StartProcess(program.c_str(), &line[0], FALSE, 0, nullptr, &startup, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
}

ChildResult RunChild(const std::wstring& program, const std::wstring& arguments, const ChildOptions& options) {
    ChildResult result;
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HandleOwner readEnd, writeEnd;
    CreatePipe(readEnd.Receive(), writeEnd.Receive(), &inheritable, 0);
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION info = {};
    std::wstring line = options.commandLine.empty() ? CommandLineOf(program, arguments) : options.commandLine;
    DWORD flags = !options.asDebuggee ? 0 : options.debugDescendants ? DEBUG_PROCESS : DEBUG_ONLY_THIS_PROCESS;
    const wchar_t* directory = options.currentDirectory.empty() ? nullptr : options.currentDirectory.c_str();
    if (!StartProcess(program.c_str(), &line[0], TRUE, flags, directory, &startup, &info)) {
        result.startError = GetLastError();
        return result;
    }
    result.started = true;
    HandleOwner process(info.hProcess), thread(info.hThread);
    writeEnd.Reset();

    OutputReader reading = {readEnd.Get(), &result.standardOutput};
    HandleOwner reader(CreateThread(nullptr, 0, ReadAllOutput, &reading, 0, nullptr));

    bool ended = options.asDebuggee ? DebugUntilExit(info.dwProcessId, options.timeoutMs, result)
                                    : WaitForSingleObject(process.Get(), options.timeoutMs) == WAIT_OBJECT_0;
    if (!ended) {
        result.timedOut = true;
        TerminateProcess(process.Get(), 0xDEAD);
        if (options.asDebuggee)
            DebugActiveProcessStop(info.dwProcessId);
    }
    WaitForSingleObject(process.Get(), 10000);
    GetExitCodeProcess(process.Get(), &result.exitCode);
    // Grandchildren may hold the write end; do not wait for them forever.
    if (WaitForSingleObject(reader.Get(), 5000) != WAIT_OBJECT_0)
        CancelSynchronousIo(reader.Get());
    WaitForSingleObject(reader.Get(), INFINITE);
    return result;
}

} // namespace testenv
