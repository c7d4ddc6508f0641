#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "OwnedHandle.h"

// One line of an installer log as 8-bit text: control characters and characters that 8 bits
// cannot hold show as '?'.
struct InstallerLogLine {
    std::string text;  // the line, cut after the reader's line limit
    std::string end;   // the line's last characters, also of a cut line
};

// Reads the Windows Installer's log line by line, in blocks: a UTF-16LE log (known by its
// byte-order mark) or an 8-bit one. A log can be hundreds of megabytes long, so the reading is
// bounded: a longer file is read from the last `readLimit` bytes on (the failure and what the
// installer did about it lie at the end), reading stops once `timeLimitMs` have passed, and no
// more than one block and one cut line are held at a time.
class InstallerLogReader {
public:
    static const ULONGLONG kReadLimit = 256ULL * 1024 * 1024;
    static const DWORD kTimeLimitMs = 10000;
    static const size_t kEndLength = 32;

    explicit InstallerLogReader(size_t lineLimit, ULONGLONG readLimit = kReadLimit, DWORD timeLimitMs = kTimeLimitMs);

    // Opens the log for reading beside its writer; returns the Win32 error. A path that names no
    // file on a disk (a pipe, a device) gives ERROR_INVALID_FUNCTION: reading it could block.
    // `from`: where this run's part of the file begins, for a log that the installer appended
    // to (the size the file had before); what lies before it is an older run's and is not read.
    DWORD Open(const wchar_t* path, ULONGLONG from = 0);
    FILETIME LastWriteTime() const { return lastWrite_; }
    ULONGLONG Size() const { return size_; }

    // The next line; false at the end of the file, on a read error or once the time is up.
    bool Next(InstallerLogLine& line);

    bool SkippedStart() const { return cutByLimit_; }  // only the file's end was read
    bool TimedOut() const { return timedOut_; }
    DWORD ReadError() const { return readError_; }

private:
    InstallerLogReader(const InstallerLogReader&);
    InstallerLogReader& operator=(const InstallerLogReader&);

    bool Fill();
    bool NextCharacter(unsigned int& c);
    void Keep(unsigned int c, InstallerLogLine& line);

    size_t lineLimit_;
    ULONGLONG readLimit_;
    DWORD timeLimitMs_;
    DWORD startTick_;
    OwnedHandle file_;
    FILETIME lastWrite_;
    ULONGLONG size_;
    ULONGLONG start_;
    bool wide_;
    bool skipFirstLine_;  // reading began inside a line
    bool cutByLimit_;     // the read limit left the part's beginning unread
    bool ended_;
    bool timedOut_;
    DWORD readError_;
    std::vector<unsigned char> block_;
    size_t at_;
    size_t filled_;
    bool pendingLineFeed_;  // a CR ended the last line: a LF right after it belongs to it
};
