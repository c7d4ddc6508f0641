// A client of the log server for the tests and the benchmark. Modes:
//   raw  <pipe> <client> <count> <shortest> <longest> [<go event> [<pause at> <resume event>]]
//        opens the pipe as any program could, waits for the named event if one is given
//        (releasing the semaphore "<go event>.ready", when there is one, once it is connected),
//        then writes <count> lines (0: until killed), one WriteFile each, as fast as it can.
//        With a pause, it stops after <pause at> lines and waits for the resume event the same
//        way (releasing "<resume event>.ready"). It ends only once the server has read every
//        line it wrote. Unlike the kit's own loggers, it waits while every instance of the pipe
//        is busy: a test client must reach the server. A kit logger that finds every instance
//        busy does not wait; the cleanup tool's then writes its own file, the launcher's stays
//        silent.
//   hold <pipe> <client> <quit event>
//        writes one line, stays connected and quiet until the event is set, then tries one
//        more line.
//   big  <pipe> <size>
//        writes one message of <size> bytes (the alphabet over and over) in one WriteFile.
//   log  <client> <count> [<go event>]
//        logs "client <client> hello", waits for the event, then logs <count> lines
//        "client <client> line <i>", all through the kit's own logger (the cleanup tool's
//        profile: into the pipe of the server that started it, else into its own file).
//   late <client> <count> <go event>
//        as "log", but waits for the event before its first line, so that its logger looks for
//        the pipe only then: clients started together reach the server at one moment.
//   child <mode> <arguments>...
//        starts this program with the mode and arguments given and returns its exit code, so
//        that the client's parent is a process without a log server.
//   listen <pipe> <quit event>
//        serves one instance of the pipe name (another process's server) and waits until a
//        client connects or the event is set.
// Exit codes: 0 done (in "listen" mode: no client came), 2 bad arguments, 3 no pipe (in "log"
// mode: the lines went to the client's own file), 4 a write failed, 5 no event, 6 the child
// could not be started, 7 a client came.
#include <windows.h>
#include <shellapi.h>

#include <stdlib.h>

#include <string>

#include "ClientLines.h"
#include "LogFile.h"
#include "Owners.h"
#include "ProcessStart.h"

using testenv::HandleOwner;

namespace {

enum ExitCode { kDone = 0, kUsage = 2, kNoPipe = 3, kWriteFailed = 4, kNoEvent = 5, kNoChild = 6, kClientCame = 7 };

const DWORD kConnectPatienceMs = 60000;
const clientlines::Shape kHoldShape = {24, 60};

HANDLE OpenPipe(const wchar_t* name) {
    DWORD deadline = GetTickCount() + kConnectPatienceMs;
    for (;;) {
        HANDLE pipe = CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            return pipe;
        if (static_cast<int>(deadline - GetTickCount()) <= 0)
            return INVALID_HANDLE_VALUE;
        if (GetLastError() == ERROR_PIPE_BUSY)
            WaitNamedPipeW(name, 1000);
        else
            Sleep(10);
    }
}

bool WriteMessage(HANDLE pipe, const std::string& line) {
    DWORD written = 0;
    return WriteFile(pipe, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
           written == line.size();
}

// Tells a starter that counts its clients that this one is connected.
void ReportReady(const wchar_t* goEvent) {
    std::wstring name = std::wstring(goEvent) + L".ready";
    HandleOwner ready(OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, name.c_str()));
    if (ready.IsValid())
        ReleaseSemaphore(ready.Get(), 1, nullptr);
}

// Waits for a named event that the starting program created; an empty name waits for nothing.
bool AwaitEvent(const wchar_t* name) {
    if (!name || !*name)
        return true;
    ReportReady(name);
    HandleOwner event(OpenEventW(SYNCHRONIZE, FALSE, name));
    return event.IsValid() && WaitForSingleObject(event.Get(), INFINITE) == WAIT_OBJECT_0;
}

int RunRaw(wchar_t** argv, int argc) {
    if (argc < 7)
        return kUsage;
    int client = _wtoi(argv[3]);
    int count = _wtoi(argv[4]);
    clientlines::Shape shape = {static_cast<size_t>(_wtoi(argv[5])), static_cast<size_t>(_wtoi(argv[6]))};
    HandleOwner pipe(OpenPipe(argv[2]));
    if (!pipe.IsValid())
        return kNoPipe;
    if (!AwaitEvent(argc > 7 ? argv[7] : nullptr))
        return kNoEvent;
    int pauseAt = argc > 9 ? _wtoi(argv[8]) : -1;
    for (int index = 0; count == 0 || index < count; ++index) {
        if (index == pauseAt && !AwaitEvent(argv[9]))
            return kNoEvent;
        if (!WriteMessage(pipe.Get(), clientlines::Line(client, index, shape)))
            return kWriteFailed;
    }
    // Waits until the server has read everything, so that this client's end tells its starter
    // that the server holds every line.
    return FlushFileBuffers(pipe.Get()) ? kDone : kWriteFailed;
}

int RunHold(wchar_t** argv, int argc) {
    if (argc < 5)
        return kUsage;
    int client = _wtoi(argv[3]);
    HandleOwner pipe(OpenPipe(argv[2]));
    if (!pipe.IsValid())
        return kNoPipe;
    if (!WriteMessage(pipe.Get(), clientlines::Line(client, 0, kHoldShape)))
        return kWriteFailed;
    if (!AwaitEvent(argv[4]))
        return kNoEvent;
    return WriteMessage(pipe.Get(), clientlines::Line(client, 1, kHoldShape)) ? kDone : kWriteFailed;
}

int RunBig(wchar_t** argv, int argc) {
    if (argc < 4)
        return kUsage;
    size_t size = static_cast<size_t>(_wtoi64(argv[3]));
    HandleOwner pipe(OpenPipe(argv[2]));
    if (!pipe.IsValid())
        return kNoPipe;
    return WriteMessage(pipe.Get(), clientlines::Filler(size)) ? kDone : kWriteFailed;
}

int RunLog(wchar_t** argv, int argc, bool connectAfterEvent) {
    if (argc < (connectAfterEvent ? 5 : 4))
        return kUsage;
    int client = _wtoi(argv[2]);
    int count = _wtoi(argv[3]);
    const wchar_t* goEvent = argc > 4 ? argv[4] : nullptr;
    if (connectAfterEvent && !AwaitEvent(goEvent))
        return kNoEvent;
    CLOGFile* logger = CLOGFile::Get(L"TaviLog");
    bool piped = logger->IsPipeMode();
    logger->LogA("client %d hello", client);
    if (!connectAfterEvent && !AwaitEvent(goEvent))
        return kNoEvent;
    for (int index = 0; index < count; ++index)
        CLOGFile::Get(L"TaviLog")->LogA("client %d line %d", client, index);
    return piped ? kDone : kNoPipe;
}

int RunChild(wchar_t** argv, int argc) {
    if (argc < 3)
        return kUsage;
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(program) + L"\"";
    for (int i = 2; i < argc; ++i)
        line += L" " + std::wstring(argv[i]);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!testenv::StartProcess(program, &line[0], FALSE, 0, nullptr, &startup, &info))
        return kNoChild;
    HandleOwner process(info.hProcess);
    HandleOwner thread(info.hThread);
    WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = kNoChild;
    GetExitCodeProcess(process.Get(), &code);
    return static_cast<int>(code);
}

int RunListen(wchar_t** argv, int argc) {
    if (argc < 4)
        return kUsage;
    HandleOwner pipe(CreateNamedPipeW(argv[2], PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 0, 0, 200, nullptr));
    HandleOwner quit(OpenEventW(SYNCHRONIZE, FALSE, argv[3]));
    HandleOwner connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!pipe.IsValid() || !quit.IsValid() || !connected.IsValid())
        return kNoEvent;
    OVERLAPPED waiting = {};
    waiting.hEvent = connected.Get();
    if (ConnectNamedPipe(pipe.Get(), &waiting))
        return kClientCame;
    DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA)
        return kClientCame;
    if (error != ERROR_IO_PENDING)
        return kNoPipe;
    HANDLE ends[] = {connected.Get(), quit.Get()};
    DWORD which = WaitForMultipleObjects(2, ends, FALSE, INFINITE);
    CancelIo(pipe.Get());
    DWORD ignored = 0;
    GetOverlappedResult(pipe.Get(), &waiting, &ignored, TRUE);  // the wait has let go of `waiting`
    return which == WAIT_OBJECT_0 ? kClientCame : kDone;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2)
        return kUsage;
    std::wstring mode = argv[1];
    int result = kUsage;
    if (mode == L"raw")
        result = RunRaw(argv, argc);
    else if (mode == L"hold")
        result = RunHold(argv, argc);
    else if (mode == L"big")
        result = RunBig(argv, argc);
    else if (mode == L"log")
        result = RunLog(argv, argc, false);
    else if (mode == L"late")
        result = RunLog(argv, argc, true);
    else if (mode == L"child")
        result = RunChild(argv, argc);
    else if (mode == L"listen")
        result = RunListen(argv, argc);
    LocalFree(argv);
    return result;
}
