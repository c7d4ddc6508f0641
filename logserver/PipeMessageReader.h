#pragma once

#include <windows.h>

#include <string>

// Reads one client message at a time from a message-mode pipe instance. Messages up to the
// fixed buffer's size (every line a logger of the kit sends) are read without allocating; a
// longer one is read to its end into an overflow buffer, so that it is never cut or joined.
class PipeMessageReader {
public:
    explicit PipeMessageReader(HANDLE pipe);

    // Blocks until a whole message has arrived. On failure returns false with the error
    // (ERROR_BROKEN_PIPE when the client has gone, ERROR_OPERATION_ABORTED when cancelled).
    bool Read(DWORD& error);

    // The last message, zero-terminated after Length() bytes.
    const char* Data() const;
    int Length() const;

private:
    PipeMessageReader(const PipeMessageReader&);
    PipeMessageReader& operator=(const PipeMessageReader&);

    bool ReadRest(DWORD& error);

    static const DWORD kChunkSize = 2047;

    HANDLE pipe_;
    char buffer_[kChunkSize + 1];
    DWORD length_;
    std::string overflow_;  // the message when it did not fit the buffer
    bool overflowing_;
};
