/*
 * Plays the hostile side of a round plan against the log server's pipe. Each script thread opens a
 * connection, writes its messages and then closes, drops a last message half-way or leaves its
 * handle among the sitters, while the flood thread holds many connections at once. Each message
 * sent is reported to the expected lines as certain or merely possible. The writes through the
 * stop run outside these threads: StartThroughStop leaves them pending and FinishThroughStop
 * settles them once the server has stopped. One lock guards the figures, faults and sitters.
 */
#include "HostileClients.h"

#include <limits.h>

#include <utility>

#include "LogPipe.h"

namespace pipefuzz {

namespace {

// How long a script keeps trying to reach a free instance: the flood may hold them all.
const DWORD kConnectPatienceMs = 120000;
const DWORD kBusyWaitMs = 500;
const int kFloodAttempts = 4;

// A client end; null when the pipe could not be opened within the attempts.
HANDLE OpenPipe(bool overlapped, DWORD patienceMs, int attempts) {
    // Scripts pass INT_MAX attempts, so time alone limits them. The flood passes 4, so it gives up
    // after three waits, about 1.5 seconds when each one lasts its full 500 ms. Unsigned
    // subtraction keeps the elapsed time right when the tick count wraps.
    DWORD start = GetTickCount();
    for (int attempt = 1;; ++attempt) {
        HANDLE pipe = CreateFileW(testenv::kPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  overlapped ? FILE_FLAG_OVERLAPPED : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            return pipe;
        if (attempt >= attempts || GetTickCount() - start >= patienceMs)
            return nullptr;
        // Busy: every instance is taken. Not found: between an instance's end and the next one.
        if (!WaitNamedPipeW(testenv::kPipeName, kBusyWaitMs))
            Sleep(10);
    }
}

// A manual-reset event that starts unsignaled and is closed with its scope. An operation that uses
// it must have ended before the scope does.
class Event {
public:
    Event() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() { CloseHandle(event_); }
    HANDLE Get() const { return event_; }

private:
    Event(const Event&);
    Event& operator=(const Event&);
    HANDLE event_;
};

} // namespace

// The plan is kept by reference, and threads and pending writes point into its strings, so it must
// outlive this object and stay unchanged.
HostileClients::HostileClients(const RoundPlan& plan, ExpectedLines& expected) : plan_(plan), expected_(expected) {}

HostileClients::~HostileClients() {
    // The scripts come first because a running one can still add a sitter. After a full round all
    // three calls find nothing left to do.
    WaitForScripts();
    ReleaseSitters();
    FinishThroughStop();
}

void HostileClients::Start() {
    // The reference captured here is to the plan's own element, not to a loop copy, so it stays
    // valid after the loop has moved on.
    for (const HostileScript& script : plan_.scripts)
        threads_.emplace_back([this, &script] { RunScript(script); });
    if (plan_.flood > 0)
        threads_.emplace_back([this] { RunFlood(); });
}

void HostileClients::WaitForScripts() {
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
}

void HostileClients::ReleaseSitters() {
    std::lock_guard<std::mutex> hold(lock_);
    for (HANDLE pipe : sitters_)
        CloseHandle(pipe);
    sitters_.clear();
}

void HostileClients::StartThroughStop() {
    for (const std::string& message : plan_.throughStop) {
        HANDLE pipe = OpenPipe(true, kConnectPatienceMs, INT_MAX);
        if (!pipe) {
            Fault("a hostile client found no free instance of the pipe before the stop");
            continue;
        }
        PendingWrite fresh = {pipe, CreateEventW(nullptr, TRUE, FALSE, nullptr), OVERLAPPED(), &message};
        pending_.push_back(fresh);
        // The write must start on the list's element, not on the local copy: the system uses this
        // OVERLAPPED until the write ends, long after this function has returned.
        PendingWrite& write = pending_.back();
        write.operation.hEvent = write.completed;
        WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), nullptr, &write.operation);
    }
}

// Whatever the write's outcome, the stop may have come before its line was written.
void HostileClients::FinishThroughStop() {
    for (PendingWrite& write : pending_) {
        // With the server gone nobody may read the rest, so the write is cancelled before the wait
        // below, which has no time limit. A write that has already ended is not changed by this.
        CancelIoEx(write.pipe, &write.operation);
        DWORD written = 0;
        GetOverlappedResult(write.pipe, &write.operation, &written, TRUE);
        CloseHandle(write.pipe);
        CloseHandle(write.completed);
        expected_.AllowHostile(*write.message);
        std::lock_guard<std::mutex> hold(lock_);
        ++figures_.connections;
        ++figures_.throughStop;
        figures_.bytes += write.message->size();
    }
    pending_.clear();
}

HostileFigures HostileClients::Figures() const {
    std::lock_guard<std::mutex> hold(lock_);
    return figures_;
}

std::vector<std::string> HostileClients::Faults() const {
    std::lock_guard<std::mutex> hold(lock_);
    return faults_;
}

void HostileClients::Fault(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    faults_.push_back(text);
}

void HostileClients::RunScript(const HostileScript& script) {
    // A handle is made overlapped when it is opened, so the ending must be known here: only a drop
    // has to abandon a write that is still in flight.
    bool overlapped = script.ending == Ending::kDropMidMessage;
    HANDLE pipe = OpenPipe(overlapped, kConnectPatienceMs, INT_MAX);
    if (!pipe) {
        Fault("a hostile client found no free instance of the pipe for " + std::to_string(kConnectPatienceMs) + " ms");
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++figures_.connections;
    }
    for (const std::string& message : script.messages) {
        if (!WriteWhole(pipe, overlapped, message)) {
            Fault("the server ended a hostile connection while it was writing");
            CloseHandle(pipe);
            return;
        }
    }
    switch (script.ending) {
    case Ending::kClose:
        CloseHandle(pipe);
        break;
    case Ending::kDropMidMessage:
        WriteAndGo(pipe, script.dropped);
        break;
    case Ending::kSit: {
        std::lock_guard<std::mutex> hold(lock_);
        // The handle now belongs to the sitters, and ReleaseSitters closes it.
        sitters_.push_back(pipe);
        break;
    }
    }
}

// Opens every connection of the flood before any goes, each sending one message.
void HostileClients::RunFlood() {
    std::vector<std::pair<HANDLE, const std::string*>> open;
    for (const std::string& message : plan_.floodMessages) {
        // The pipe is opened before the lock is taken, so a long wait for an instance does not
        // hold up the other threads.
        HANDLE pipe = OpenPipe(false, kConnectPatienceMs, kFloodAttempts);
        std::lock_guard<std::mutex> hold(lock_);
        if (!pipe) {
            ++figures_.refused;
            continue;
        }
        ++figures_.connections;
        open.push_back(std::make_pair(pipe, &message));
    }
    // A connection whose write fails stays in the list and is closed by the loop below with the
    // rest.
    for (const auto& connection : open)
        if (!WriteWhole(connection.first, false, *connection.second))
            Fault("the server ended a flood connection while it was writing");
    for (const auto& connection : open)
        CloseHandle(connection.first);
}

// Sends one message and waits for its end in either mode. True means that the server's end took
// every byte; an empty message is whole when its write succeeds with 0 bytes.
bool HostileClients::WriteWhole(HANDLE pipe, bool overlapped, const std::string& message) {
    DWORD written = 0;
    BOOL done = FALSE;
    if (overlapped) {
        Event completed;
        OVERLAPPED operation = {};
        operation.hEvent = completed.Get();
        done = WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), nullptr, &operation);
        if (done || GetLastError() == ERROR_IO_PENDING)
            done = GetOverlappedResult(pipe, &operation, &written, TRUE);
    } else {
        done = WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
    }
    bool whole = done && written == message.size();
    Sent(message, whole);
    return whole;
}

// Starts a message too long to pass at once and goes while it is in flight: the server has
// part of it when the connection ends.
void HostileClients::WriteAndGo(HANDLE pipe, const std::string& message) {
    Event completed;
    OVERLAPPED operation = {};
    operation.hEvent = completed.Get();
    DWORD written = 0;
    BOOL done = WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), nullptr, &operation);
    if (!done && GetLastError() == ERROR_IO_PENDING) {
        CancelIoEx(pipe, &operation);
        // The wait is needed even after the cancel, because the operation and its event live on
        // this stack. The cancel can also come too late; then the full count comes back and the
        // message is reported as whole.
        done = GetOverlappedResult(pipe, &operation, &written, TRUE);
    } else if (done) {
        GetOverlappedResult(pipe, &operation, &written, TRUE);
    }
    CloseHandle(pipe);
    Sent(message, done && written == message.size());
}

// A message that went whole must stand in the file once; one that did not may, whole, or not.
void HostileClients::Sent(const std::string& message, bool whole) {
    if (whole)
        expected_.ExpectHostile(message);
    else
        expected_.AllowHostile(message);
    std::lock_guard<std::mutex> hold(lock_);
    ++(whole ? figures_.messagesWhole : figures_.messagesDropped);
    figures_.bytes += message.size();
}

} // namespace pipefuzz
