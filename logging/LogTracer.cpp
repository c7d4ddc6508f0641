#include "LogFile.h"

#include "LogPipeName.h"

namespace {

// The server may learn who the client is, but must not act with its token: the cleanup tool
// runs elevated and opens a pipe whose owner it cannot vouch for.
const DWORD kPipeOpenFlags = FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

bool IsOneOf(DWORD processId, const DWORD* processes, int count) {
    for (int i = 0; i < count; ++i)
        if (processes[i] == processId)
            return true;
    return false;
}

} // namespace

CLOGFile::CTracer::CTracer() {}

CLOGFile::CTracer::~CTracer() { Close(); }

// The run-private name of each process that may host this run's server comes first, so that a
// client of a second run never touches the server of the first one that holds the standard name.
// When such a name has every instance taken, this run's server serves it: the standard name is
// then another's and is not tried. A busy or missing server is the caller's business, so there is
// no waiting and no retry here.
bool CLOGFile::CTracer::Open(const DWORD* servers, int count) {
    Close();
    for (int i = 0; i < count; ++i) {
        DWORD error = OpenServedBy(LogPipeName(servers[i]).Text(), &servers[i], 1);
        if (error == ERROR_SUCCESS)
            return true;
        if (error == ERROR_PIPE_BUSY)
            return false;
    }
    return OpenServedBy(LogPipeName().Text(), servers, count) == ERROR_SUCCESS;
}

// A pipe served by any other process is another run's or a stranger's: it is let go at once.
// Returns why no pipe was kept (ERROR_ACCESS_DENIED when its server is not one of `servers`).
DWORD CLOGFile::CTracer::OpenServedBy(const wchar_t* name, const DWORD* servers, int count) {
    HANDLE pipe = CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kPipeOpenFlags, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        return GetLastError();
    handle_.Reset(pipe);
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
