/*
 * Serves a named pipe with one thread per instance and appends each message to one shared file.
 * Start launches the first thread; once a client connects, Serve launches the next, so another
 * instance is there to be connected to. The destructor sets stopping_, then takes threadsLock_ to
 * copy the handles. As StartThread tests the flag and stores its handle under the same lock, the
 * copy misses no thread.
 */
#include "BareRelay.h"

namespace {

const DWORD kPipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
const DWORD kChunk = 2047;

} // namespace

BareRelay::BareRelay(const std::wstring& pipeName, const std::wstring& filePath)
    : pipeName_(pipeName),
      file_(CreateFileW(filePath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)),
      stopping_(0) {
    InitializeCriticalSection(&threadsLock_);
    InitializeCriticalSection(&fileLock_);
}

BareRelay::~BareRelay() {
    InterlockedExchange(&stopping_, 1);
    EnterCriticalSection(&threadsLock_);
    std::vector<HANDLE> threads = threads_;
    LeaveCriticalSection(&threadsLock_);
    for (HANDLE thread : threads) {
        // One cancel is not enough: it only ends a call the thread is blocked in at that moment,
        // so it is repeated every 50 ms until the thread exits.
        while (WaitForSingleObject(thread, 50) == WAIT_TIMEOUT)
            CancelSynchronousIo(thread);
        CloseHandle(thread);
    }
    DeleteCriticalSection(&threadsLock_);
    DeleteCriticalSection(&fileLock_);
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
}

bool BareRelay::Start() { return file_ != INVALID_HANDLE_VALUE && StartThread(); }

bool BareRelay::StartThread() {
    EnterCriticalSection(&threadsLock_);
    HANDLE thread = stopping_ ? nullptr : CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    if (thread)
        threads_.push_back(thread);
    LeaveCriticalSection(&threadsLock_);
    return thread != nullptr;
}

DWORD WINAPI BareRelay::ThreadProc(void* self) {
    static_cast<BareRelay*>(self)->Serve();
    return 0;
}

void BareRelay::Serve() {
    HANDLE pipe = CreateNamedPipeW(pipeName_.c_str(), PIPE_ACCESS_INBOUND, kPipeMode, PIPE_UNLIMITED_INSTANCES, 0,
                                   0, 200, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        return;
    // A client can connect between the two calls; ConnectNamedPipe then returns FALSE with
    // ERROR_PIPE_CONNECTED.
    if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
        StartThread();
        // Two bytes beyond the largest read leave room for CR LF.
        char buffer[kChunk + 2];
        DWORD got = 0;
        while (ReadFile(pipe, buffer, kChunk, &got, nullptr)) {
            buffer[got] = '\r';
            buffer[got + 1] = '\n';
            DWORD written = 0;
            EnterCriticalSection(&fileLock_);
            WriteFile(file_, buffer, got + 2, &written, nullptr);
            LeaveCriticalSection(&fileLock_);
        }
    }
    CloseHandle(pipe);
}
