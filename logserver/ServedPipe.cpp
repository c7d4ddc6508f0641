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

ServedPipe::CreationRefusal g_creationRefusal = nullptr;

} // namespace

void ServedPipe::SetCreationRefusalForTests(CreationRefusal refusal) { g_creationRefusal = refusal; }

ServedPipe::ServedPipe() : standard_(true), runName_(static_cast<const wchar_t*>(nullptr)), liveInstances_(0) {}

void ServedPipe::Choose() {
    qor::AutoLock hold(&lock_);
    wchar_t runPart[LogPipeName::kRunPartCapacity];
    runName_ = LogPipeName::MakeRunPart(runPart) ? LogPipeName(runPart) : LogPipeName(nullptr);
    LogPipeName::HandOver(runName_.IsEmpty() ? nullptr : runPart);
    standard_ = runName_.IsEmpty() || !IsHeld(LogPipeName().Text());
    name_ = standard_ ? LogPipeName() : runName_;
}

PipeInstance ServedPipe::MakeInstance(DWORD& error) {
    qor::AutoLock hold(&lock_);
    HANDLE handle = Create(error);
    // The standard name was taken since the server looked (Windows refuses a first instance of
    // a name that exists; a single-instance pipe of the name takes no second one).
    if (handle == INVALID_HANDLE_VALUE && standard_ && liveInstances_ == 0 && !runName_.IsEmpty()) {
        standard_ = false;
        name_ = runName_;
        handle = Create(error);
    }
    if (handle != INVALID_HANDLE_VALUE)
        ++liveInstances_;
    return PipeInstance(handle, this);
}

// Wine 8 does not refuse a second first instance; Windows does. Without its own security
// descriptor no instance is made: the system's default lets any local account take instances.
HANDLE ServedPipe::Create(DWORD& error) {
    SECURITY_ATTRIBUTES* attributes = security_.Attributes();
    if (!attributes) {
        error = security_.Error();
        return INVALID_HANDLE_VALUE;
    }
    if (g_creationRefusal && (error = g_creationRefusal(name_.Text())) != ERROR_SUCCESS)
        return INVALID_HANDLE_VALUE;
    DWORD openMode = kPipeOpenMode | (liveInstances_ == 0 ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    HANDLE handle = CreateNamedPipeW(name_.Text(), openMode, kPipeMode, PIPE_UNLIMITED_INSTANCES, 0, 0,
                                     kPipeDefaultTimeoutMs, attributes);
    error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    return handle;
}

void ServedPipe::InstanceClosed() {
    qor::AutoLock hold(&lock_);
    --liveInstances_;
}

PipeInstance::PipeInstance(HANDLE handle, ServedPipe* owner) : handle_(handle), owner_(owner) {}

PipeInstance::PipeInstance(PipeInstance&& other) noexcept : handle_(std::move(other.handle_)), owner_(other.owner_) {}

// Closed before it is counted out: at a count of zero the server asks for a first instance,
// which Windows refuses while another instance of the name is still open.
PipeInstance::~PipeInstance() {
    if (!handle_.IsValid())
        return;
    handle_.Reset();
    owner_->InstanceClosed();
}
