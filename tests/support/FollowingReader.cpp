#include "FollowingReader.h"

namespace testenv {

FollowingReader::FollowingReader(const std::wstring& path)
    : file_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr)),
      openError_(file_ == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS) {}

FollowingReader::~FollowingReader() { Close(); }

void FollowingReader::Close() {
    if (IsOpen())
        CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

std::string FollowingReader::ReadMore() {
    std::string bytes;
    if (!IsOpen())
        return bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file_, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    return bytes;
}

} // namespace testenv
