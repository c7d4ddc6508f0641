#include "PipeMessageReader.h"

namespace {

// A rare long message may leave a big overflow buffer behind; give it back rather than keep it
// for the life of the listener.
const size_t kOverflowKeep = 64 * 1024;

} // namespace

PipeMessageReader::PipeMessageReader(HANDLE pipe) : pipe_(pipe), length_(0), overflowing_(false) {
    buffer_[0] = '\0';
}

bool PipeMessageReader::Read(DWORD& error) {
    overflowing_ = false;
    if (overflow_.capacity() > kOverflowKeep)
        std::string().swap(overflow_);
    length_ = 0;
    if (ReadFile(pipe_, buffer_, kChunkSize, &length_, nullptr)) {
        buffer_[length_] = '\0';
        return true;
    }
    error = GetLastError();
    if (error != ERROR_MORE_DATA)
        return false;
    return ReadRest(error);
}

// The buffer holds the first part of a longer message; the pipe hands out the rest in further
// reads, the last of which succeeds.
bool PipeMessageReader::ReadRest(DWORD& error) {
    overflowing_ = true;
    overflow_.assign(buffer_, length_);
    for (;;) {
        DWORD got = 0;
        BOOL done = ReadFile(pipe_, buffer_, kChunkSize, &got, nullptr);
        overflow_.append(buffer_, got);
        if (done)
            return true;
        error = GetLastError();
        if (error != ERROR_MORE_DATA)
            return false;
    }
}

const char* PipeMessageReader::Data() const { return overflowing_ ? overflow_.c_str() : buffer_; }

int PipeMessageReader::Length() const {
    return overflowing_ ? static_cast<int>(overflow_.size()) : static_cast<int>(length_);
}
