#include "ClientProcessor.h"

#include "LogFile.h"
#include "PipeDataDest.h"
#include "PipeMessageReader.h"

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kPipeName[] = L"\\\\.\\pipe\\HESK_Tavi_IP1";

// Each client write arrives as one message, read whole; the pipe serves this machine only.
const DWORD kPipeOpenMode = PIPE_ACCESS_INBOUND;
const DWORD kPipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
const DWORD kPipeDefaultTimeoutMs = 200;

// After a failed wait for a client the next listener starts after this pause, so that a
// lasting fault does not spin.
const DWORD kRestartPauseMs = 1000;

const wchar_t kAlreadyConnected[] = L"LogServer: client already connected";
const wchar_t kCreateFailed[] = L"LogServer: Failed to create pipe - errCode = %#x";
const wchar_t kStopEventSet[] = L"LogServer: stopEvent state changed to TRUE";
const wchar_t kStopEventUnreadable[] = L"LogServer: Failed to read stopEvent state - errCode = %#x";
const wchar_t kReadFailed[] = L"LogServer: Failed to read client pipe - errCode = %#x";
const wchar_t kCancelFailed[] = L"ClientProcessor: failed to cancel synchIO - retCode = %#x";
const wchar_t kSetEventFailed[] = L"ClientProcessor: stopEvent state_set failed - retCode = %#x";
const wchar_t kListenerFailed[] = L"LogServer: Listener ended by an exception - client dropped";

CLOGFile* Log() { return CLOGFile::Get(kLoggerName); }

} // namespace

ClientProcessor::ClientProcessor(IPipeDataDest* destination)
    : threadId_(0),
      stopEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      destination_(destination),
      stopRequested_(0),
      successorStarted_(false) {}

ClientProcessor::~ClientProcessor() {}

bool ClientProcessor::Launch() {
    thread_.Reset(CreateThread(nullptr, 0, ThreadProc, this, 0, &threadId_));
    return thread_.IsValid();
}

void ClientProcessor::RequestStop() {
    InterlockedExchange(&stopRequested_, 1);
    if (!CancelSynchronousIo(thread_.Get()))
        Log()->LogW(kCancelFailed, GetLastError());
    if (!SetEvent(stopEvent_.Get()))
        Log()->LogW(kSetEventFailed, GetLastError());
}

OwnedHandle ClientProcessor::DuplicateThread() const {
    HANDLE copy = nullptr;
    if (thread_.IsValid())
        DuplicateHandle(GetCurrentProcess(), thread_.Get(), GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    return OwnedHandle(copy);
}

bool ClientProcessor::IsRunning() const {
    return thread_.IsValid() && WaitForSingleObject(thread_.Get(), 0) == WAIT_TIMEOUT;
}

DWORD WINAPI ClientProcessor::ThreadProc(void* parameter) {
    ClientProcessor* record = static_cast<ClientProcessor*>(parameter);
    int result = record->RunGuarded();
    if (record->destination_)
        record->destination_->ListenerDone(record);  // frees the record
    return static_cast<DWORD>(result);
}

// No exception may leave a listener thread (it would end the process): one ends this listener
// and its client's connection only, and the server goes on accepting clients.
int ClientProcessor::RunGuarded() {
    try {
        return Run();
    } catch (...) {
    }
    Log()->LogW(kListenerFailed);
    if (!successorStarted_) {
        try {
            StartSuccessor();
        } catch (...) {
            // Out of memory even for a new listener: the clients already connected go on.
        }
    }
    return 0;
}

void ClientProcessor::StartSuccessor() {
    destination_->StartListener();
    successorStarted_ = true;
}

int ClientProcessor::Run() {
    OwnedHandle pipe(CreateNamedPipeW(kPipeName, kPipeOpenMode, kPipeMode, PIPE_UNLIMITED_INSTANCES, 0, 0,
                                      kPipeDefaultTimeoutMs, nullptr));
    DWORD createError = GetLastError();
    destination_->ListenerReady();
    if (!pipe.IsValid()) {
        Log()->LogW(kCreateFailed, createError);
        PauseAndRestart();
        return 0;
    }
    if (!WaitForClient(pipe.Get()))
        return 0;
    // The next client must find an instance waiting.
    StartSuccessor();
    ReadUntilEnd(pipe.Get());
    return 0;
}

bool ClientProcessor::WaitForClient(HANDLE pipe) {
    if (ConnectNamedPipe(pipe, nullptr))
        return true;
    DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED) {
        Log()->LogW(kAlreadyConnected);
        return true;
    }
    if (error == ERROR_OPERATION_ABORTED)  // cancelled by StopAll
        return false;
    Log()->LogW(kCreateFailed, error);
    PauseAndRestart();
    return false;
}

// Keeps the server accepting clients after a failed wait; a stop during the pause ends it.
void ClientProcessor::PauseAndRestart() {
    if (WaitForSingleObject(stopEvent_.Get(), kRestartPauseMs) == WAIT_OBJECT_0)
        return;
    StartSuccessor();
}

void ClientProcessor::ReadUntilEnd(HANDLE pipe) {
    PipeMessageReader reader(pipe);
    while (!StopRequested()) {
        DWORD error = 0;
        if (!reader.Read(error)) {
            if (error != ERROR_OPERATION_ABORTED)  // cancelled by StopAll: no message
                Log()->LogW(kReadFailed, error);
            return;
        }
        destination_->OnPipeData(reader.Data(), reader.Length());
    }
}

// Testing the event is a kernel call for every message (under Wine a round trip to the server);
// the flag that is set with it costs nothing, so the event is tested only once the flag is set,
// or when there is no event, whose failed test is then reported as before.
bool ClientProcessor::StopRequested() {
    if (!stopRequested_ && stopEvent_.IsValid())
        return false;
    DWORD state = WaitForSingleObject(stopEvent_.Get(), 0);
    if (state == WAIT_OBJECT_0) {
        Log()->LogW(kStopEventSet);
        return true;
    }
    if (state == WAIT_ABANDONED || state == WAIT_FAILED)
        Log()->LogW(kStopEventUnreadable, state);
    return false;
}
