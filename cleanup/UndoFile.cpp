#include "UndoFile.h"

#include <shlobj.h>
#include <stdio.h>
#include <wchar.h>

#include "FileRangeLock.h"
#include "LogProfile.h"

namespace qor {

namespace {

const wchar_t kByteOrderMark = L'\xFEFF';
const wchar_t kFileHeader[] = L"Windows Registry Editor Version 5.00\r\n\r\n";
// Named like the tool's own log file, with ".undo.reg" in place of ".txt".
const wchar_t kFileName[] = L"%s\\%s.%04u%02u%02u.%02u%02u%02u.undo.reg";
const wchar_t kSectionLine[] = L"; %04u-%02u-%02u %02u:%02u:%02u %s (process %lu) %s\r\n";
const size_t kPathCapacity = 260;
// The whole file, from its first byte to the largest offset there can be.
const ULONGLONG kWholeFileLength = ~0ULL;

class KnownFolderPath {
public:
    KnownFolderPath() : path_(nullptr) {
        if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &path_)))
            path_ = nullptr;
    }
    ~KnownFolderPath() { CoTaskMemFree(path_); }
    const wchar_t* Get() const { return path_; }

private:
    KnownFolderPath(const KnownFolderPath&);
    KnownFolderPath& operator=(const KnownFolderPath&);
    wchar_t* path_;
};

// The local time at which this process was created; the current time if that cannot be read.
SYSTEMTIME StartOfThisProcess() {
    SYSTEMTIME local;
    FILETIME created, exited, kernel, user;
    SYSTEMTIME universal;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) &&
        FileTimeToSystemTime(&created, &universal) && SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
        return local;
    GetLocalTime(&local);
    return local;
}

} // namespace

UndoFile::UndoFile(const std::wstring& path, const std::wstring& section)
    : path_(path), section_(section), sectionWritten_(false) {}

std::wstring UndoFile::PathOfThisRun() {
    const wchar_t* stem = ActiveLogProfile().fixedStem;
    KnownFolderPath folder;
    if (!stem || !folder.Get())
        return std::wstring();
    SYSTEMTIME start = StartOfThisProcess();
    wchar_t path[kPathCapacity];
    if (_snwprintf_s(path, kPathCapacity, _TRUNCATE, kFileName, folder.Get(), stem, start.wYear, start.wMonth,
                     start.wDay, start.wHour, start.wMinute, start.wSecond) < 0)
        return std::wstring();
    return path;
}

// An existing file (an earlier run in the same second) is appended to, never truncated.
bool UndoFile::Open() {
    if (handle_.IsValid())
        return true;
    if (path_.empty())
        return false;
    handle_.Reset(CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    return handle_.IsValid();
}

std::wstring UndoFile::SectionLine(const std::wstring& what) {
    wchar_t program[kPathCapacity];
    DWORD length = GetModuleFileNameW(nullptr, program, kPathCapacity);
    program[length < kPathCapacity ? length : kPathCapacity - 1] = L'\0';
    const wchar_t* name = wcsrchr(program, L'\\');
    name = name ? name + 1 : program;
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::wstring line(what.size() + kPathCapacity + 64, L'\0');
    int written = _snwprintf_s(&line[0], line.size(), _TRUNCATE, kSectionLine, now.wYear, now.wMonth, now.wDay,
                               now.wHour, now.wMinute, now.wSecond, name,
                               static_cast<unsigned long>(GetCurrentProcessId()), what.c_str());
    line.resize(written < 0 ? 0 : static_cast<size_t>(written));
    return line;
}

bool UndoFile::Append(const std::wstring& entries, bool flush) {
    if (entries.empty())
        return true;
    if (!Open())
        return false;
    // Held while the block is appended: two runs writing at once neither interleave their entries
    // nor both write a header.
    FileRangeLock lock(handle_.Get(), 0, kWholeFileLength);
    if (!lock.Held())
        return false;
    std::wstring block;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_.Get(), &size))
        return false;
    if (size.QuadPart == 0) {
        block += kByteOrderMark;
        block += kFileHeader;
    }
    if (!sectionWritten_)
        block += section_;
    block += entries;
    if (!WriteAtEnd(block))
        return false;
    sectionWritten_ = true;
    return !flush || FlushFileBuffers(handle_.Get()) != FALSE;
}

// One write for the whole block; a short write (a full disk) is cut off again, so that the file
// never ends in half an entry or in half a character.
bool UndoFile::WriteAtEnd(const std::wstring& block) {
    LARGE_INTEGER end;
    LARGE_INTEGER none = {};
    if (!SetFilePointerEx(handle_.Get(), none, &end, FILE_END))
        return false;
    DWORD bytes = static_cast<DWORD>(block.size() * sizeof(wchar_t));
    DWORD written = 0;
    if (WriteFile(handle_.Get(), block.data(), bytes, &written, nullptr) && written == bytes)
        return true;
    SetFilePointerEx(handle_.Get(), end, nullptr, FILE_BEGIN);
    SetEndOfFile(handle_.Get());
    return false;
}

} // namespace qor
