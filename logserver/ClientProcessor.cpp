#include "ClientProcessor.h"

#include "LogFile.h"
#include "PipeDataDest.h"
#include "PipeMessageReader.h"
#include "ServedPipe.h"

namespace {

const wchar_t kLoggerName[] = L"TaviLog";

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

CLOGFile* Log() { return CLOGFile::Get(kLoggerName); }

} // namespace

ClientProcessor::ClientProcessor(IPipeDataDest* destination, ServedPipe* pipe)
    : threadId_(0),
      stopEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      destination_(destination),
      pipe_(pipe),
      stopRequested_(0) {}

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

DWORD WINAPI ClientProcessor::ThreadProc(void* parameter) {
    ClientProcessor* record = static_cast<ClientProcessor*>(parameter);
    int result = record->Run();
    if (record->destination_)
        record->destination_->ListenerDone(record);  // frees the record
    return static_cast<DWORD>(result);
}

int ClientProcessor::Run() {
    DWORD createError = ERROR_SUCCESS;
    PipeInstance pipe = pipe_->MakeInstance(createError);
    destination_->ListenerReady();
    if (!pipe.IsValid()) {
        Log()->LogW(kCreateFailed, createError);
        PauseAndRestart();
        return 0;
    }
    if (!WaitForClient(pipe.Get()))
        return 0;
    // The next client must find an instance waiting.
    destination_->StartListener();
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
    destination_->StartListener();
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
