#include "ServedPipe.h"

#include <utility>

namespace {

// Each client write arrives as one message, read whole; the pipe serves this machine only.
const DWORD kPipeOpenMode = PIPE_ACCESS_INBOUND;
const DWORD kPipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
const DWORD kPipeDefaultTimeoutMs = 200;

// Long enough for an answer, short enough not to hold up the start; 0 would mean the pipe's
// own default time-out.
const DWORD kLookTimeoutMs = 1;

// WaitNamedPipeW answers without connecting: it succeeds or runs out of time when instances of
// the name exist, and fails with ERROR_FILE_NOT_FOUND only when none does.
bool IsHeld(const wchar_t* name) {
    if (WaitNamedPipeW(name, kLookTimeoutMs))
        return true;
    return GetLastError() != ERROR_FILE_NOT_FOUND;
}

} // namespace

ServedPipe::ServedPipe() : standard_(true), liveInstances_(0) {}

void ServedPipe::Choose() {
    qor::AutoLock hold(&lock_);
    standard_ = !IsHeld(LogPipeName().Text());
    name_ = standard_ ? LogPipeName() : LogPipeName(GetCurrentProcessId());
}

PipeInstance ServedPipe::MakeInstance(DWORD& error) {
    qor::AutoLock hold(&lock_);
    HANDLE handle = Create(error);
    // The standard name was taken since the server looked (Windows refuses a first instance of
    // a name that exists; a single-instance pipe of the name takes no second one).
    if (handle == INVALID_HANDLE_VALUE && standard_ && liveInstances_ == 0) {
        standard_ = false;
        name_ = LogPipeName(GetCurrentProcessId());
        handle = Create(error);
    }
    if (handle != INVALID_HANDLE_VALUE)
        ++liveInstances_;
    return PipeInstance(handle, this);
}

// Wine 8 does not refuse a second first instance; Windows does.
HANDLE ServedPipe::Create(DWORD& error) {
    DWORD openMode = kPipeOpenMode | (liveInstances_ == 0 ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    HANDLE handle = CreateNamedPipeW(name_.Text(), openMode, kPipeMode, PIPE_UNLIMITED_INSTANCES, 0, 0,
                                     kPipeDefaultTimeoutMs, nullptr);
    error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    return handle;
}

void ServedPipe::InstanceClosed() {
    qor::AutoLock hold(&lock_);
    --liveInstances_;
}

PipeInstance::PipeInstance(HANDLE handle, ServedPipe* owner) : handle_(handle), owner_(owner) {}

PipeInstance::PipeInstance(PipeInstance&& other) : handle_(std::move(other.handle_)), owner_(other.owner_) {}

// Closed before it is counted out: at a count of zero the server asks for a first instance,
// which Windows refuses while another instance of the name is still open.
PipeInstance::~PipeInstance() {
    if (!handle_.IsValid())
        return;
    handle_.Reset();
    owner_->InstanceClosed();
}
