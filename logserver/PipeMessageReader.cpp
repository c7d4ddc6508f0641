#include "PipeMessageReader.h"

#include <stdio.h>

#include <algorithm>

#include "LineBreakers.h"
#include "LogFile.h"

namespace {

// A rare long message may leave a big overflow buffer behind; give it back rather than keep it
// for the life of the listener.
const size_t kOverflowKeep = size_t{64} * 1024;

const char kCutNote[] = " [cut at %lu of %I64u bytes]";
// Room for the note with the longest count, and the terminator.
const size_t kNoteRoom = 64;
const size_t kLineCapacity = PipeMessageReader::kMessageCap + kNoteRoom;

} // namespace

PipeMessageReader::PipeMessageReader(HANDLE pipe)
    : pipe_(pipe), length_(0), total_(0), overflowing_(false) {
    buffer_[0] = '\0';
}

bool PipeMessageReader::Read(DWORD& error) {
    overflowing_ = false;
    if (overflow_.capacity() > kOverflowKeep)
        std::vector<char>().swap(overflow_);
    length_ = 0;
    BOOL done = ReadFile(pipe_, buffer_, kChunkSize, &length_, nullptr);
    ShowLineBreakers(buffer_, length_);
    buffer_[length_] = '\0';
    if (done)
        return true;
    error = GetLastError();
    if (error != ERROR_MORE_DATA)
        return false;
    return ReadRest(error);
}

// The buffer holds the first part of a longer message; the pipe hands out the rest in further
// reads, the last of which succeeds.
bool PipeMessageReader::ReadRest(DWORD& error) {
    overflowing_ = true;
    overflow_.clear();
    total_ = 0;
    Keep(buffer_, length_);
    for (;;) {
        DWORD got = 0;
        BOOL done = ReadFile(pipe_, buffer_, kChunkSize, &got, nullptr);
        Keep(buffer_, got);
        if (done)
            break;
        error = GetLastError();
        if (error != ERROR_MORE_DATA)
            return false;
    }
    if (total_ > kMessageCap)
        NoteCut();
    overflow_.push_back('\0');
    return true;
}

// Takes what still fits under the cap, shown as the line shows it; counts the rest only. The
// buffer grows by doubling, with room for the terminator, but never past the longest line.
void PipeMessageReader::Keep(const char* bytes, DWORD count) {
    total_ += count;
    size_t kept = overflow_.size();
    size_t taken = kept < kMessageCap ? std::min<size_t>(count, kMessageCap - kept) : 0;
    if (taken == 0)
        return;
    size_t needed = kept + taken + 1;
    if (needed > overflow_.capacity())
        overflow_.reserve(std::min(kLineCapacity, std::max(needed, 2 * overflow_.capacity())));
    overflow_.insert(overflow_.end(), bytes, bytes + taken);
    ShowLineBreakers(&overflow_[kept], taken);
}

void PipeMessageReader::NoteCut() {
    char note[kNoteRoom];
    int length = _snprintf_s(note, sizeof note, _TRUNCATE, kCutNote, static_cast<unsigned long>(kMessageCap), total_);
    if (length <= 0)
        return;
    overflow_.reserve(kLineCapacity);
    overflow_.insert(overflow_.end(), note, note + length);
}

const char* PipeMessageReader::Data() const { return overflowing_ ? &overflow_[0] : buffer_; }

int PipeMessageReader::Length() const {
    return overflowing_ ? static_cast<int>(overflow_.size() - 1) : static_cast<int>(length_);
}
