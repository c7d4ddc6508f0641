#include "ClientProcessor.h"

#include "LogFile.h"
#include "PipeDataDest.h"
#include "PipeMessageReader.h"
#include "RetryPause.h"
#include "ServedPipe.h"

namespace {

const wchar_t kLoggerName[] = L"TaviLog";

const wchar_t kAlreadyConnected[] = L"LogServer: client already connected";
const wchar_t kCreateFailed[] = L"LogServer: Failed to create pipe - errCode = %#x";
const wchar_t kFailuresInARow[] = L"LogServer: Failed to create pipe %u times in a row";
const wchar_t kStopEventSet[] = L"LogServer: stopEvent state changed to TRUE";
const wchar_t kStopEventUnreadable[] = L"LogServer: Failed to read stopEvent state - errCode = %#x";
const wchar_t kReadFailed[] = L"LogServer: Failed to read client pipe - errCode = %#x";
const wchar_t kCancelFailed[] = L"ClientProcessor: failed to cancel synchIO - retCode = %#x";
const wchar_t kSetEventFailed[] = L"ClientProcessor: stopEvent state_set failed - retCode = %#x";
const wchar_t kListenerFailed[] = L"LogServer: Listener ended by an exception - client dropped";

CLOGFile* Log() { return CLOGFile::Get(kLoggerName); }

// The first failure of a row has its own line; the row's length is told once it ends.
void ReportFailuresInARow(unsigned int failures) {
    if (failures > 1)
        Log()->LogW(kFailuresInARow, failures);
}

} // namespace

ClientProcessor::ClientProcessor(IPipeDataDest* destination, ServedPipe* pipe)
    : threadId_(0),
      stopEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      destination_(destination),
      pipe_(pipe),
      stopRequested_(0),
      waiting_(true) {}

ClientProcessor::~ClientProcessor() {}

bool ClientProcessor::Launch() {
    thread_.Reset(CreateThread(nullptr, kStackReservation, ThreadProc, this, STACK_SIZE_PARAM_IS_A_RESERVATION,
                               &threadId_));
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
// and its client's connection only. When it ends, the collector sees that a listener waits for
// the next client.
int ClientProcessor::RunGuarded() {
    try {
        return Run();
    } catch (...) {
    }
    Log()->LogW(kListenerFailed);
    return 0;
}

int ClientProcessor::Run() {
    for (unsigned int failures = 0;;) {
        DWORD error = ERROR_SUCCESS;
        if (ServeNextClient(failures, error) != kWaitFailed)
            return 0;
        if (failures == 0)
            Log()->LogW(kCreateFailed, error);
        ++failures;
        if (!PauseAfterFailure(failures)) {
            ReportFailuresInARow(failures);
            return 0;
        }
    }
}

// Makes an instance and waits on it for a client, who is then served to its end. The instance
// is gone before a failure's pause, so that the server does not hold a useless one meanwhile.
ClientProcessor::WaitResult ClientProcessor::ServeNextClient(unsigned int failures, DWORD& error) {
    PipeInstance pipe = pipe_->MakeInstance(error);
    if (failures == 0)
        destination_->ListenerReady();
    WaitResult waited = pipe.IsValid() ? WaitForClient(pipe.Get(), error) : kWaitFailed;
    if (waited == kWaitFailed)
        return waited;
    ReportFailuresInARow(failures);
    if (waited == kClientConnected) {
        // The next client must find an instance waiting.
        destination_->ListenerConnected(this);
        ReadUntilEnd(pipe.Get());
    }
    return waited;
}

// A client that connected and left before the wait began (ERROR_NO_DATA) sent nothing: the
// instance is freed and waits again at once. It is no failure of the pipe, and any process may
// come and go as often as it likes: a pause here would leave the name without an instance.
ClientProcessor::WaitResult ClientProcessor::WaitForClient(HANDLE pipe, DWORD& error) {
    for (;;) {
        if (ConnectNamedPipe(pipe, nullptr))
            return kClientConnected;
        error = GetLastError();
        if (error == ERROR_PIPE_CONNECTED) {
            Log()->LogW(kAlreadyConnected);
            return kClientConnected;
        }
        if (error != ERROR_NO_DATA)
            return error == ERROR_OPERATION_ABORTED ? kWaitCancelled : kWaitFailed;
        if (!DisconnectNamedPipe(pipe)) {
            error = GetLastError();
            return kWaitFailed;
        }
        if (stopRequested_)
            return kWaitCancelled;
    }
}

// False when the server stops during the pause.
bool ClientProcessor::PauseAfterFailure(unsigned int failures) {
    return destination_->PauseBeforeRetry(stopEvent_.Get(), RetryPause(failures));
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
