#include "CheckedDestination.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "LogFile.h"
#include "NewFile.h"
#include "OwnedFindHandle.h"
#include "OwnedHandle.h"

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kThroughLinkLine[] = L"Agent files: %s is reached through a link - left alone";
const wchar_t kSeparator = L'\\';
const wchar_t kFolderContents[] = L"\\*";
const wchar_t kDriveRoot[] = L":\\";
const DWORD kCopyChunk = 64 * 1024;

enum StepKind { kPlainFolder, kMissing, kRefused };

std::wstring WithoutTrailingSeparator(const wchar_t* path) {
    std::wstring stripped(path ? path : L"");
    if (!stripped.empty() && stripped[stripped.size() - 1] == kSeparator)
        stripped.erase(stripped.size() - 1);
    return stripped;
}

std::wstring ParentOf(const std::wstring& path) {
    size_t last = path.rfind(kSeparator);
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last);
}

void LogLeftAlone(const std::wstring& path) { CLOGFile::Get(kLoggerName)->LogW(kThroughLinkLine, path.c_str()); }

// One folder on the way, opened as itself: a link is seen as the link, not as what it points at.
// A folder that cannot be opened for its attributes cannot be checked, and is refused.
StepKind CheckStep(const std::wstring& step) {
    OwnedHandle item(CreateFileW(step.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!item.IsValid()) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kMissing : kRefused;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(item.Get(), &information))
        return kRefused;
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return kRefused;
    // A file in the way: nothing can be made below it, so nothing goes anywhere.
    if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return kMissing;
    return IsOpenedAt(item.Get(), step.c_str()) ? kPlainFolder : kRefused;
}

// Where the first folder below the drive's root ends its name ("C:\" is no step of its own).
size_t FirstStepEnd(const std::wstring& path) {
    size_t root = path.find(kDriveRoot);
    size_t start = root == std::wstring::npos ? 0 : root + wcslen(kDriveRoot);
    return path.find(kSeparator, start);
}

bool IsFolder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The target named `path` opened for writing its new content: made new, or, when the name is
// taken, the file there if it is a plain file of one name (a hard link's other names would get
// the content as well) at the path meant.
DWORD OpenTarget(const std::wstring& path, OwnedHandle& target) {
    DWORD error = CreateNewFile(path.c_str(), GENERIC_WRITE, 0, nullptr, target);
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
        return error;
    OwnedHandle existing(CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!existing.IsValid())
        return GetLastError();
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(existing.Get(), &information))
        return GetLastError();
    if ((information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        information.nNumberOfLinks != 1 || !IsOpenedAt(existing.Get(), path.c_str()))
        return ERROR_REPARSE_TAG_MISMATCH;
    target = std::move(existing);
    return ERROR_SUCCESS;
}

DWORD CopyContent(HANDLE source, HANDLE target) {
    std::vector<char> chunk(kCopyChunk);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(source, chunk.data(), kCopyChunk, &read, nullptr))
            return GetLastError();
        if (read == 0)
            break;
        DWORD written = 0;
        if (!WriteFile(target, chunk.data(), read, &written, nullptr))
            return GetLastError();
        if (written != read)
            return ERROR_DISK_FULL;
    }
    // A replaced file that was longer ends where the new content ends.
    return SetEndOfFile(target) ? ERROR_SUCCESS : GetLastError();
}

// The file's content and its time of last change, as a copy of the system's would carry.
DWORD CopyFileChecked(const std::wstring& sourcePath, const std::wstring& targetPath) {
    OwnedHandle source(CreateFileW(sourcePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source.IsValid())
        return GetLastError();
    OwnedHandle target;
    DWORD error = OpenTarget(targetPath, target);
    if (error == ERROR_SUCCESS)
        error = CopyContent(source.Get(), target.Get());
    FILETIME changed;
    if (error == ERROR_SUCCESS && GetFileTime(source.Get(), nullptr, nullptr, &changed))
        SetFileTime(target.Get(), nullptr, nullptr, &changed);
    return error;
}

void CopyItem(const WIN32_FIND_DATAW& item, const std::wstring& sourceParent, const std::wstring& folder) {
    std::wstring source = sourceParent + kSeparator + item.cFileName;
    std::wstring target = folder + kSeparator + item.cFileName;
    if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        CopyIntoCheckedFolder((source + kFolderContents).c_str(), target.c_str());
        return;
    }
    if (CopyFileChecked(source, target) == ERROR_REPARSE_TAG_MISMATCH)
        LogLeftAlone(target);
}

bool IsDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

} // namespace

bool IsReachedWithoutLinks(const wchar_t* folder) {
    std::wstring path = WithoutTrailingSeparator(folder);
    for (size_t end = FirstStepEnd(path);; end = path.find(kSeparator, end + 1)) {
        StepKind kind = CheckStep(end == std::wstring::npos ? path : path.substr(0, end));
        if (kind != kPlainFolder)
            return kind == kMissing;
        if (end == std::wstring::npos)
            return true;
    }
}

bool IsUsableDestination(const wchar_t* folder) {
    if (IsReachedWithoutLinks(folder))
        return true;
    LogLeftAlone(WithoutTrailingSeparator(folder));
    return false;
}

void CopyIntoCheckedFolder(const wchar_t* sourcePattern, const wchar_t* folder) {
    std::wstring target = WithoutTrailingSeparator(folder);
    if (!IsUsableDestination(target.c_str()))
        return;
    // Only the last level is made; an existing folder is fine. What was made is checked again:
    // another process may have put a link there meanwhile.
    CreateDirectoryW(target.c_str(), nullptr);
    if (!IsFolder(target) || !IsUsableDestination(target.c_str()))
        return;
    std::wstring pattern = WithoutTrailingSeparator(sourcePattern);
    std::wstring sourceParent = ParentOf(pattern);
    WIN32_FIND_DATAW item;
    OwnedFindHandle search(FindFirstFileW(pattern.c_str(), &item));
    if (!search.IsValid())
        return;
    do {
        if (!IsDotEntry(item.cFileName))
            CopyItem(item, sourceParent, target);
    } while (FindNextFileW(search.Get(), &item));
}
