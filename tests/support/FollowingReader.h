#pragma once

#include <windows.h>

#include <string>

namespace testenv {

// A reader that follows a log while it is written, as the system's editor, the log viewers of
// deployment tools and "Get-Content -Wait" do: it opens the file for reading and shares reading
// and writing, but not deleting.
class FollowingReader {
public:
    explicit FollowingReader(const std::wstring& path);
    ~FollowingReader();
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    DWORD OpenError() const { return openError_; }
    // The bytes appended since the last read (all of them at the first).
    std::string ReadMore();
    void Close();

private:
    FollowingReader(const FollowingReader&);
    FollowingReader& operator=(const FollowingReader&);
    HANDLE file_;
    DWORD openError_;
};

} // namespace testenv
