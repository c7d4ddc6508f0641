// A launcher stand-in for the tests: the log server runs in this process, this process logs
// through its own logger (the launcher's profile) and starts cleanup-tool clients as children.
//   logserver_host <stem> <host> <lines> <go event> <client>...
// 1. StartLogger(<stem>, 1); logs "host <host> hello".
// 2. Starts "logserver_client log <client> <lines> <go event>.<host>" for each client, one at a
//    time as a launcher does: each once its server has an instance free, and the next once the
//    last has logged its hello (they release "<go event>.<host>.ready").
// 3. Releases "<go event>.ready", waits for <go event>, lets its clients go and logs <lines> lines
//    "host <host> line <i>" while they log theirs; waits for them to end.
// 4. Waits for "<go event>.<host>.stop", then StopLogger.
// Exit codes: 0 done, 2 bad arguments, 3 no pipe of its server (for its logger or a client),
// 4 a client failed, 5 an event is missing or a wait ran out.
#include <windows.h>
#include <shellapi.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LogFile.h"
#include "LogPipeName.h"
#include "Owners.h"
#include "Paths.h"
#include "Quillmark.h"

using testenv::HandleOwner;

namespace {

enum ExitCode { kDone = 0, kUsage = 2, kNoPipe = 3, kClientFailed = 4, kNoEvent = 5 };

const DWORD kPatienceMs = 120000;
const DWORD kLookMs = 100;
const wchar_t kClientProgram[] = L"\\logserver_client.exe";

// A client that finds every instance of its server's pipe taken (between one client's connection
// and the server's next instance) would log into a file of its own. The server serves the name
// of this process's run, or else the standard name.
bool AwaitFreeInstance() {
    wchar_t runPart[LogPipeName::kRunPartCapacity] = {};
    LogPipeName::Handed(runPart);
    LogPipeName names[] = {LogPipeName(runPart), LogPipeName()};
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kPatienceMs) {
        for (const LogPipeName& name : names) {
            if (WaitNamedPipeW(name.Text(), kLookMs))
                return true;
            if (GetLastError() != ERROR_FILE_NOT_FOUND)
                break;  // the served name, every instance taken: look again
        }
    }
    return false;
}

void Release(const std::wstring& semaphore) {
    HandleOwner ready(OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, semaphore.c_str()));
    if (ready.Get())
        ReleaseSemaphore(ready.Get(), 1, nullptr);
}

bool Await(const std::wstring& event) {
    HandleOwner handle(OpenEventW(SYNCHRONIZE, FALSE, event.c_str()));
    return handle.Get() && WaitForSingleObject(handle.Get(), kPatienceMs) == WAIT_OBJECT_0;
}

int Serve(wchar_t** argv, int argc) {
    int host = _wtoi(argv[2]);
    int lines = _wtoi(argv[3]);
    std::wstring go = argv[4];
    std::wstring clientGo = go + L"." + std::to_wstring(host);
    HandleOwner clientsGo(CreateEventW(nullptr, TRUE, FALSE, clientGo.c_str()));
    HandleOwner clientsReady(CreateSemaphoreW(nullptr, 0, argc, (clientGo + L".ready").c_str()));

    CLOGFile* logger = CLOGFile::Get(L"TaviLog");
    if (!logger->IsPipeMode())
        return kNoPipe;
    logger->LogA("host %d hello", host);

    std::vector<std::unique_ptr<HandleOwner>> clients;
    for (int i = 5; i < argc; ++i) {
        if (!AwaitFreeInstance())
            return kNoPipe;
        std::wstring arguments = L"log " + std::wstring(argv[i]) + L" " + std::to_wstring(lines) + L" " + clientGo;
        clients.emplace_back(
            new HandleOwner(testenv::StartChild(testenv::ProgramFolder() + kClientProgram, arguments)));
        if (!clients.back()->Get())
            return kClientFailed;
        if (WaitForSingleObject(clientsReady.Get(), kPatienceMs) != WAIT_OBJECT_0)
            return kNoEvent;
    }
    Release(go + L".ready");
    if (!Await(go))
        return kNoEvent;
    SetEvent(clientsGo.Get());
    for (int index = 0; index < lines; ++index)
        logger->LogA("host %d line %d", host, index);
    for (const std::unique_ptr<HandleOwner>& client : clients) {
        DWORD code = kClientFailed;
        if (WaitForSingleObject(client->Get(), kPatienceMs) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(client->Get(), &code) || code != 0)
            return kClientFailed;
    }
    return Await(clientGo + L".stop") ? kDone : kNoEvent;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 5) {
        if (argv)
            LocalFree(argv);
        return kUsage;
    }
    StartLogger(argv[1], 1);
    int result = Serve(argv, argc);
    StopLogger();
    LocalFree(argv);
    return result;
}
