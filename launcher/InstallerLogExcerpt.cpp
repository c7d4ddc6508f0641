#include "InstallerLogExcerpt.h"

#include <string.h>
#include <wchar.h>

#include "LogFile.h"

const wchar_t kInstallerLogLine[] = L"Installer log: %s";

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kUnreadableLine[] = L"Installer log: %s cannot be read - errCode = %#x";
const wchar_t kOlderLogLine[] = L"Installer log: %s was last written before the installer started - not copied";
const wchar_t kEmptyLogLine[] = L"Installer log: %s holds no line";
const wchar_t kEndOnlyLine[] = L"Installer log: %s holds %I64u bytes - only its last %I64u were read";
const wchar_t kTimedOutLine[] = L"Installer log: reading %s stopped after %u ms - what follows comes from the part read";
const wchar_t kReadFailedLine[] = L"Installer log: reading %s failed - errCode = %#x - what follows comes from the part read";

const char kActionStart[] = "Action start ";
const char kFailedReturn[] = "Return value 3.";
const char kErrorWord[] = "Error ";
const char kNoteMark[] = "Note: 1: ";
const int kErrorDigits = 4;

// A log is written while the installer runs; a file system that keeps times coarsely (FAT keeps
// two seconds) may stamp it a little before the start.
const ULONGLONG kWriteTimeSlack = 2ULL * 10000000ULL;

// What a copied line may hold so that its unified log line, prefix and tags included, stays
// whole.
const size_t kExcerptLineLimit = static_cast<size_t>(kLongestWholeText) - (sizeof "Installer log: " - 1);

bool BeginsWith(const std::string& text, const char* prefix) { return text.compare(0, strlen(prefix), prefix) == 0; }

bool EndsWith(std::string text, const char* suffix) {
    while (!text.empty() && text[text.size() - 1] == ' ')
        text.erase(text.size() - 1);
    size_t length = strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "Error " followed by exactly four digits, as the installer numbers its messages.
bool HoldsErrorMessage(const std::string& text) {
    const size_t wordLength = sizeof kErrorWord - 1;
    for (size_t at = text.find(kErrorWord); at != std::string::npos; at = text.find(kErrorWord, at + 1)) {
        size_t digits = at + wordLength;
        int count = 0;
        while (digits + count < text.size() && IsDigit(text[digits + count]))
            ++count;
        if (count == kErrorDigits)
            return true;
    }
    return false;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

std::wstring Widened(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    for (size_t i = 0; i < text.size(); ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return wide;
}

bool WrittenBefore(const FILETIME& written, const FILETIME& started) {
    ULARGE_INTEGER write, start;
    write.LowPart = written.dwLowDateTime;
    write.HighPart = written.dwHighDateTime;
    start.LowPart = started.dwLowDateTime;
    start.HighPart = started.dwHighDateTime;
    return write.QuadPart + kWriteTimeSlack < start.QuadPart;
}

} // namespace

InstallerLogExcerpt::InstallerLogExcerpt()
    : number_(0), errorBytes_(0), inAction_(false), failed_(false), actionStart_(0, std::string()),
      actionEnd_(0, std::string()) {}

void InstallerLogExcerpt::Add(const InstallerLogLine& whole) {
    Numbered line(++number_, whole.text);
    if (IsBlank(line.second))
        return;
    tail_.push_back(line);
    if (tail_.size() > kTailLines)
        tail_.pop_front();
    TrackAction(line, whole);
    TrackErrors(line);
}

// Actions nest (the whole installation is one): the action that failed is the last one that
// started before the first failed return.
void InstallerLogExcerpt::TrackAction(const Numbered& line, const InstallerLogLine& whole) {
    if (failed_)
        return;
    if (BeginsWith(line.second, kActionStart)) {
        inAction_ = true;
        actionStart_ = line;
        actionLines_.clear();
        return;
    }
    if (EndsWith(whole.end, kFailedReturn)) {
        failed_ = true;
        actionEnd_ = line;
        return;
    }
    actionLines_.push_back(line);
    if (actionLines_.size() > kMaxLines)
        actionLines_.pop_front();
}

// Errors are kept from the first on while they fit the excerpt: the first one is most often the
// cause, the later ones its consequences.
void InstallerLogExcerpt::TrackErrors(const Numbered& line) {
    if (!HoldsErrorMessage(line.second)) {
        if (line.second.find(kNoteMark) != std::string::npos) {
            notes_.push_back(line);
            if (notes_.size() > kNotesKept)
                notes_.pop_front();
        } else {
            notes_.clear();
        }
        return;
    }
    size_t bytes = line.second.size();
    for (size_t i = 0; i < notes_.size(); ++i)
        bytes += notes_[i].second.size();
    if (errors_.size() + notes_.size() + 1 <= kMaxLines && errorBytes_ + bytes <= kMaxBytes) {
        errors_.insert(errors_.end(), notes_.begin(), notes_.end());
        errors_.push_back(line);
        errorBytes_ += bytes;
    }
    notes_.clear();
}

bool InstallerLogExcerpt::Take(Chosen& chosen, size_t& bytes, const Numbered& line) {
    if (chosen.count(line.first))
        return true;
    if (chosen.size() >= kMaxLines || bytes + line.second.size() > kMaxBytes)
        return false;
    chosen[line.first] = line.second;
    bytes += line.second.size();
    return true;
}

std::vector<std::string> InstallerLogExcerpt::Lines() const {
    Chosen chosen;
    size_t bytes = 0;
    if (failed_) {
        if (inAction_)
            Take(chosen, bytes, actionStart_);
        Take(chosen, bytes, actionEnd_);
    }
    for (size_t i = 0; i < errors_.size() && Take(chosen, bytes, errors_[i]); ++i) {
    }
    if (failed_) {
        for (size_t i = actionLines_.size(); i > 0 && Take(chosen, bytes, actionLines_[i - 1]); --i) {
        }
    }
    if (chosen.empty()) {
        for (size_t i = tail_.size(); i > 0 && Take(chosen, bytes, tail_[i - 1]); --i) {
        }
    }
    std::vector<std::string> lines;
    for (Chosen::const_iterator each = chosen.begin(); each != chosen.end(); ++each)
        lines.push_back(each->second);
    return lines;
}

ULONGLONG InstallerLogSize(const wchar_t* path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void CopyInstallerLogExcerpt(const wchar_t* path, const FILETIME& installerStarted, ULONGLONG from) {
    CLOGFile* log = CLOGFile::Get(kLoggerName);
    InstallerLogReader reader(kExcerptLineLimit);
    DWORD error = reader.Open(path, from);
    if (error != ERROR_SUCCESS) {
        log->LogW(kUnreadableLine, path, error);
        return;
    }
    if (WrittenBefore(reader.LastWriteTime(), installerStarted)) {
        log->LogW(kOlderLogLine, path);
        return;
    }
    InstallerLogExcerpt excerpt;
    InstallerLogLine line;
    while (reader.Next(line))
        excerpt.Add(line);
    if (reader.SkippedStart())
        log->LogW(kEndOnlyLine, path, reader.Size(), InstallerLogReader::kReadLimit);
    if (reader.TimedOut())
        log->LogW(kTimedOutLine, path, static_cast<unsigned int>(InstallerLogReader::kTimeLimitMs));
    if (reader.ReadError() != ERROR_SUCCESS)
        log->LogW(kReadFailedLine, path, reader.ReadError());
    std::vector<std::string> lines = excerpt.Lines();
    if (lines.empty())
        log->LogW(kEmptyLogLine, path);
    for (size_t i = 0; i < lines.size(); ++i)
        log->LogW(kInstallerLogLine, Widened(lines[i]).c_str());
}
