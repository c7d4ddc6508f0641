#pragma once

#include <windows.h>

#include <vector>

// Reads one client message at a time from a message-mode pipe instance and makes it the line the
// server writes: the message's own bytes, with NUL, CR and LF, which would cut the line or
// forge another, shown as the log's substitute character. A message longer than the cap is cut
// there with a note of its full length; the rest is read and thrown away, so that a listener
// never holds more than the cap. A line that fits the fixed buffer (every line a logger of the
// kit sends) is read without allocating.
class PipeMessageReader {
public:
    static const DWORD kMessageCap = 1048576;

    explicit PipeMessageReader(HANDLE pipe);

    // Blocks until a whole message has arrived. On failure returns false with the error
    // (ERROR_BROKEN_PIPE when the client has gone, ERROR_OPERATION_ABORTED when cancelled).
    bool Read(DWORD& error);

    // The last message as its line (without CR LF), zero-terminated after Length() bytes. An
    // empty message gives an empty line.
    const char* Data() const;
    int Length() const;

private:
    PipeMessageReader(const PipeMessageReader&);
    PipeMessageReader& operator=(const PipeMessageReader&);

    bool ReadRest(DWORD& error);
    void Keep(const char* bytes, DWORD count);
    void NoteCut();

    static const DWORD kChunkSize = 2047;

    HANDLE pipe_;
    char buffer_[kChunkSize + 1];
    DWORD length_;
    std::vector<char> overflow_;  // the line, zero-terminated, when the message did not fit the buffer
    unsigned long long total_;    // bytes of the current long message read so far
    bool overflowing_;
};
