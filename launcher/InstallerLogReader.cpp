#include "InstallerLogReader.h"

#include <string.h>

namespace {

const size_t kBlockSize = size_t{64} * 1024;
const char kUnreadable = '?';

bool IsLineBreak(unsigned int c) { return c == L'\r' || c == L'\n'; }

// Control characters would break or forge lines of the unified log; what 8 bits cannot hold
// would be lost. The 8-bit log's own upper half is its code page's text and stays.
char Shown(unsigned int c, bool wide) {
    if (c < 0x20 || c == 0x7F)
        return kUnreadable;
    if (wide && (c > 0xFF || (c >= 0x80 && c <= 0x9F)))
        return kUnreadable;
    return static_cast<char>(c);
}

} // namespace

InstallerLogReader::InstallerLogReader(size_t lineLimit, ULONGLONG readLimit, DWORD timeLimitMs)
    : lineLimit_(lineLimit),
      readLimit_(readLimit),
      timeLimitMs_(timeLimitMs),
      startTick_(GetTickCount()),
      lastWrite_(),
      size_(0),
      start_(0),
      wide_(false),
      skipFirstLine_(false),
      cutByLimit_(false),
      ended_(false),
      timedOut_(false),
      readError_(ERROR_SUCCESS),
      block_(kBlockSize),
      at_(0),
      filled_(0),
      pendingLineFeed_(false) {}

DWORD InstallerLogReader::Open(const wchar_t* path, ULONGLONG from) {
    startTick_ = GetTickCount();
    // The installer may still hold its log (a client process left behind): share everything.
    file_.Reset(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file_.IsValid())
        return GetLastError();
    if (GetFileType(file_.Get()) != FILE_TYPE_DISK) {
        file_.Reset();
        return ERROR_INVALID_FUNCTION;
    }
    LARGE_INTEGER size = {};
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!GetFileSizeEx(file_.Get(), &size) || !GetFileInformationByHandle(file_.Get(), &information)) {
        DWORD error = GetLastError();
        file_.Reset();
        return error;
    }
    size_ = static_cast<ULONGLONG>(size.QuadPart);
    lastWrite_ = information.ftLastWriteTime;

    unsigned char mark[3] = {};
    DWORD got = 0;
    if (!ReadFile(file_.Get(), mark, sizeof mark, &got, nullptr)) {
        DWORD error = GetLastError();
        file_.Reset();
        return error;
    }
    wide_ = got >= 2 && mark[0] == 0xFF && mark[1] == 0xFE;
    ULONGLONG textStart = wide_ ? 2 : (got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF ? 3 : 0);
    // An appended part begins where the older file ended, at a line's start.
    ULONGLONG begin = from > textStart && from <= size_ ? from : textStart;
    start_ = begin;
    if (size_ > begin && size_ - begin > readLimit_) {
        start_ = size_ - readLimit_;
        skipFirstLine_ = true;
        cutByLimit_ = true;
    }
    if (wide_ && (start_ % 2) != 0)
        ++start_;  // the characters of a UTF-16 log begin at even offsets
    LARGE_INTEGER position = {};
    position.QuadPart = static_cast<LONGLONG>(start_);
    if (!SetFilePointerEx(file_.Get(), position, nullptr, FILE_BEGIN)) {
        DWORD error = GetLastError();
        file_.Reset();
        return error;
    }
    return ERROR_SUCCESS;
}

// Reads the next block behind what is left of the current one (a UTF-16 character may be cut
// in two by the block's end).
bool InstallerLogReader::Fill() {
    if (ended_ || !file_.IsValid())
        return false;
    if (GetTickCount() - startTick_ > timeLimitMs_) {
        timedOut_ = true;
        ended_ = true;
        return false;
    }
    size_t left = filled_ - at_;
    memmove(&block_[0], &block_[at_], left);
    at_ = 0;
    filled_ = left;
    DWORD got = 0;
    if (!ReadFile(file_.Get(), &block_[filled_], static_cast<DWORD>(block_.size() - filled_), &got, nullptr)) {
        readError_ = GetLastError();
        ended_ = true;
        return false;
    }
    if (got == 0) {
        ended_ = true;
        return false;
    }
    filled_ += got;
    return true;
}

bool InstallerLogReader::NextCharacter(unsigned int& c) {
    size_t width = wide_ ? 2 : 1;
    if (filled_ - at_ < width && !Fill())
        return false;
    if (filled_ - at_ < width)  // a lone byte at the end of a UTF-16 log
        return false;
    c = wide_ ? static_cast<unsigned int>(block_[at_] | (block_[at_ + 1] << 8)) : block_[at_];
    at_ += width;
    return true;
}

void InstallerLogReader::Keep(unsigned int c, InstallerLogLine& line) {
    char shown = Shown(c, wide_);
    if (line.text.size() < lineLimit_)
        line.text += shown;
    line.end += shown;
    if (line.end.size() > 2 * kEndLength)
        line.end.erase(0, line.end.size() - kEndLength);
}

bool InstallerLogReader::Next(InstallerLogLine& line) {
    for (;;) {
        line.text.clear();
        line.end.clear();
        bool any = false;
        unsigned int c = 0;
        bool broken = false;
        while (NextCharacter(c)) {
            if (pendingLineFeed_) {
                pendingLineFeed_ = false;
                if (c == L'\n')
                    continue;
            }
            if (IsLineBreak(c)) {
                pendingLineFeed_ = c == L'\r';
                broken = true;
                break;
            }
            any = true;
            Keep(c, line);
        }
        if (line.end.size() > kEndLength)
            line.end.erase(0, line.end.size() - kEndLength);
        if (!broken && !any)
            return false;
        if (skipFirstLine_) {
            skipFirstLine_ = false;  // the rest of a line that began before the part read
            if (!broken)
                return false;
            continue;
        }
        return true;
    }
}
