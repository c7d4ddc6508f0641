#include "LogFile.h"

#include "LogPipeName.h"

namespace {

// The server may learn who the client is, but must not act with its token: the cleanup tool
// runs elevated and opens a pipe whose owner it cannot vouch for.
const DWORD kPipeOpenFlags = FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

// How long a logger waits for an instance of its server's pipe while every one is taken.
const DWORD kBusyPatienceMs = 3000;

bool IsOneOf(DWORD processId, const DWORD* processes, int count) {
    for (int i = 0; i < count; ++i)
        if (processes[i] == processId)
            return true;
    return false;
}

} // namespace

CLOGFile::CTracer::CTracer() {}

CLOGFile::CTracer::~CTracer() { Close(); }

// The pipe of this run's server is the run-private name handed down by the server, or else the
// standard name. When the run-private name exists, this run's server serves it, and the
// standard name is another's: it is not tried then.
bool CLOGFile::CTracer::Open(const DWORD* servers, int count) {
    Close();
    wchar_t runPart[LogPipeName::kRunPartCapacity];
    if (LogPipeName::Handed(runPart)) {
        DWORD error = OpenServedBy(LogPipeName(runPart).Text(), servers, count);
        if (error != ERROR_FILE_NOT_FOUND)
            return error == ERROR_SUCCESS;
    }
    return OpenServedBy(LogPipeName().Text(), servers, count) == ERROR_SUCCESS;
}

// Every instance is taken for a moment after each client's connection, until the server has
// made the next one; it is waited for briefly, and the time is bounded.
OwnedHandle CLOGFile::CTracer::OpenWaitingBriefly(const wchar_t* name, DWORD& error) {
    DWORD start = GetTickCount();
    for (;;) {
        OwnedHandle pipe(CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kPipeOpenFlags, nullptr));
        if (pipe.IsValid())
            return pipe;
        error = GetLastError();
        DWORD waited = GetTickCount() - start;
        if (error != ERROR_PIPE_BUSY || waited >= kBusyPatienceMs)
            return pipe;
        WaitNamedPipeW(name, kBusyPatienceMs - waited);
    }
}

// A pipe served by any other process is another run's or a stranger's: it is let go at once,
// before a line is written.
// Returns why no pipe was kept (ERROR_ACCESS_DENIED when its server is not one of `servers`).
DWORD CLOGFile::CTracer::OpenServedBy(const wchar_t* name, const DWORD* servers, int count) {
    DWORD error = ERROR_SUCCESS;
    handle_ = OpenWaitingBriefly(name, error);
    if (!handle_.IsValid())
        return error;
    ULONG server = 0;
    if (GetNamedPipeServerProcessId(handle_.Get(), &server) && IsOneOf(server, servers, count))
        return ERROR_SUCCESS;
    Close();
    return ERROR_ACCESS_DENIED;
}

// One line is one WriteFile, so that a server waiting in its read receives it as one piece.
bool CLOGFile::CTracer::Write(const char* line, int length) {
    if (!IsOpen() || length <= 0)
        return false;
    DWORD written = 0;
    if (!WriteFile(handle_.Get(), line, static_cast<DWORD>(length), &written, nullptr))
        return false;
    return written == static_cast<DWORD>(length);
}

void CLOGFile::CTracer::Close() { handle_.Reset(); }
