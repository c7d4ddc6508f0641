#include "LogFile.h"

namespace {

// The log server's pipe; the server creates its instances, loggers only open it.
const wchar_t kLogPipeName[] = L"\\\\.\\pipe\\HESK_Tavi_IP1";

// The server may learn who the client is, but must not act with its token: the cleanup tool
// runs elevated and opens a pipe whose owner it cannot vouch for.
const DWORD kPipeOpenFlags = FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

} // namespace

CLOGFile::CTracer::CTracer() : handle_(INVALID_HANDLE_VALUE) {}

CLOGFile::CTracer::~CTracer() { Close(); }

// Takes a free instance if there is one; a busy or missing server is the caller's business,
// so there is no waiting and no retry here.
bool CLOGFile::CTracer::Open() {
    Close();
    handle_ = CreateFileW(kLogPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kPipeOpenFlags, nullptr);
    return IsOpen();
}

// One line is one WriteFile, so that a server waiting in its read receives it as one piece.
bool CLOGFile::CTracer::Write(const char* line, int length) {
    if (!IsOpen() || length <= 0)
        return false;
    DWORD written = 0;
    if (!WriteFile(handle_, line, static_cast<DWORD>(length), &written, nullptr))
        return false;
    return written == static_cast<DWORD>(length);
}

void CLOGFile::CTracer::Close() {
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}
