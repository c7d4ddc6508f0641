#include "Files.h"

#include <windows.h>

#include <algorithm>

#include "Harness.h"
#include "Owners.h"
#include "Paths.h"
#include "Text.h"

namespace testenv {

namespace {

const DWORD kChunk = 65536;
// Lets a file be read while another handle has it open for writing, provided that handle's own
// share mode allows reading.
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

void MakeParent(const std::wstring& path) {
    size_t slash = path.rfind(L'\\');
    // A bare file name has no parent to make.
    if (slash != std::wstring::npos)
        MakeDirs(path.substr(0, slash));
}

// Closes a search of FindFirstFileW.
class Search {
public:
    // The constructor already fills `item` with the first match, so callers loop from Found() and
    // call Next() only for the later ones.
    Search(const std::wstring& pattern, WIN32_FIND_DATAW& item) : search_(FindFirstFileW(pattern.c_str(), &item)) {}
    ~Search() {
        if (search_ != INVALID_HANDLE_VALUE)
            FindClose(search_);
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    bool Found() const { return search_ != INVALID_HANDLE_VALUE; }
    bool Next(WIN32_FIND_DATAW& item) { return FindNextFileW(search_, &item) != FALSE; }

private:
    HANDLE search_;
};

} // namespace

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void MakeDirs(const std::wstring& path) {
    // The search starts at index 3 to step over a drive root: for "C:\a\b" it finds the backslash
    // at 4 and makes "C:\a", and the call after the loop makes "C:\a\b". Results are ignored
    // because CreateDirectoryW also fails for a folder that exists.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
}

bool WriteFile(const std::wstring& path, const std::string& bytes) {
    MakeParent(path);
    HandleOwner file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // The leading :: selects the Win32 function instead of this namespace's own WriteFile. A short
    // write counts as a failure too.
    if (!file.IsValid() ||
        !::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        ReportProblem("cannot write " + Narrow(path) + ", error " + std::to_string(GetLastError()));
        return false;
    }
    return true;
}

std::string ReadFileFrom(const std::wstring& path, unsigned long long offset) {
    HandleOwner file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
    if (!file.IsValid())
        return std::string();
    LARGE_INTEGER start;
    start.QuadPart = static_cast<LONGLONG>(offset);
    // An offset past the end is no error here; the first read then gets 0 bytes and the result is
    // empty.
    if (offset > 0 && !SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN))
        return std::string();
    std::string bytes;
    std::string chunk(kChunk, '\0');
    DWORD got = 0;
    // A successful read of 0 bytes marks the end of the file. If a later read fails, the bytes
    // gathered so far are returned.
    while (::ReadFile(file.Get(), &chunk[0], kChunk, &got, nullptr) && got > 0)
        bytes.append(chunk, 0, got);
    return bytes;
}

std::string ReadFile(const std::wstring& path) { return ReadFileFrom(path, 0); }

std::vector<std::string> ReadLines(const std::wstring& path) { return SplitLines(ReadFile(path)); }

unsigned long long FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool CopyFileTo(const std::wstring& from, const std::wstring& to) {
    MakeParent(to);
    // FALSE lets the copy replace an existing target.
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
        ReportProblem("cannot copy " + Narrow(from) + " -> " + Narrow(to) + ", error " +
                      std::to_string(GetLastError()));
        return false;
    }
    return true;
}

void RemoveTree(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // DeleteFileW refuses a read-only file, so the attributes are reset first.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        return;
    }
    // A link to a folder goes by itself; what it points at is never entered.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW item;
        // The search must end with this block: its open handle on the folder could keep
        // RemoveDirectoryW below from removing it.
        Search search(path + L"\\*", item);
        for (bool more = search.Found(); more; more = search.Next(item)) {
            std::wstring name = item.cFileName;
            // The listing includes the folder itself and its parent; following them would recurse
            // without end or delete outside the tree.
            if (name != L"." && name != L"..")
                RemoveTree(path + L"\\" + name);
        }
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    RemoveDirectoryW(path.c_str());
}

std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW item;
    Search search(folder + L"\\" + pattern, item);
    for (bool more = search.Found(); more; more = search.Next(item))
        if (!(item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(item.cFileName);
    // The order FindNextFileW gives depends on the file system; sorting makes results repeatable,
    // and Logs relies on it.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> Logs(const std::wstring& pattern) {
    std::wstring folder = LocalAppData();
    std::vector<std::wstring> paths;
    for (const std::wstring& name : ListFiles(folder, pattern))
        paths.push_back(folder + L"\\" + name);
    return paths;
}

unsigned long long RemoveLogs(const std::wstring& pattern) {
    unsigned long long bytes = 0;
    for (const std::wstring& path : Logs(pattern)) {
        // The size has to be taken before the deletion, as FileSize returns 0 for a missing file.
        bytes += FileSize(path);
        DeleteFileW(path.c_str());
    }
    return bytes;
}

std::wstring OnlyLogPath(const std::wstring& pattern) {
    std::vector<std::wstring> paths = Logs(pattern);
    // None or several matches are reported, yet the caller still gets a result: an empty path for
    // none, the first by name for several.
    if (paths.size() != 1)
        ReportProblem(std::to_string(paths.size()) + " log files " + Narrow(pattern) + ", expected exactly one");
    return paths.empty() ? std::wstring() : paths.front();
}

std::vector<std::string> OnlyLog(const std::wstring& pattern) {
    std::wstring path = OnlyLogPath(pattern);
    return path.empty() ? std::vector<std::string>() : ReadLines(path);
}

std::wstring DatedLogName(const std::wstring& stem, const SYSTEMTIME& from, int seconds) {
    FILETIME time;
    SystemTimeToFileTime(&from, &time);
    ULARGE_INTEGER ticks;
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    ticks.QuadPart += static_cast<ULONGLONG>(seconds) * 10000000ULL;
    time.dwLowDateTime = ticks.LowPart;
    time.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME then;
    FileTimeToSystemTime(&time, &then);
    wchar_t name[MAX_PATH];
    _snwprintf_s(name, MAX_PATH, _TRUNCATE, L"%s.%04u%02u%02u.%02u%02u%02u.txt", stem.c_str(), then.wYear,
                 then.wMonth, then.wDay, then.wHour, then.wMinute, then.wSecond);
    return name;
}

} // namespace testenv
