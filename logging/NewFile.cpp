#include "NewFile.h"

#include <wchar.h>

#include <string>
#include <utility>

namespace {

// The final path comes back in the long form: "\\?\C:\..." or "\\?\UNC\server\share\...".
const wchar_t kLongPrefix[] = L"\\\\?\\";
const wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";
const wchar_t kUncPrefix[] = L"\\\\";
const DWORD kCheckAccess = DELETE | FILE_READ_ATTRIBUTES;

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.compare(0, wcslen(prefix), prefix) == 0; }

// The final path in the form the caller names files: without the long-path prefix.
std::wstring ShortForm(const std::wstring& finalPath) {
    if (StartsWith(finalPath, kLongUncPrefix))
        return kUncPrefix + finalPath.substr(wcslen(kLongUncPrefix));
    if (StartsWith(finalPath, kLongPrefix))
        return finalPath.substr(wcslen(kLongPrefix));
    return finalPath;
}

std::wstring FinalPath(HANDLE file) {
    DWORD length = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0)
        return std::wstring();
    std::wstring path(length, L'\0');
    length = GetFinalPathNameByHandleW(file, &path[0], length, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= path.size())
        return std::wstring();
    path.resize(length);
    return path;
}

bool SamePath(const std::wstring& a, const wchar_t* b) {
    int length = static_cast<int>(wcslen(b));
    return static_cast<int>(a.size()) == length &&
           CompareStringOrdinal(a.c_str(), length, b, length, TRUE) == CSTR_EQUAL;
}

// The file was made by this process a moment ago, so removing it takes nothing from anyone.
void DeleteThroughHandle(HANDLE file) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

struct FileIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
};

bool Identify(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return false;
    identity.volume = information.dwVolumeSerialNumber;
    identity.indexHigh = information.nFileIndexHigh;
    identity.indexLow = information.nFileIndexLow;
    return true;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}

} // namespace

DWORD CreateNewFile(const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                    OwnedHandle& file) {
    // CREATE_NEW fails on every existing name, a link's included; the reparse-point flag keeps a
    // link that appears meanwhile from being followed.
    OwnedHandle created(CreateFileW(path, access | kCheckAccess, share, security, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!created.IsValid())
        return GetLastError();
    if (!IsOpenedAt(created.Get(), path)) {
        DeleteThroughHandle(created.Get());
        return ERROR_REPARSE_TAG_MISMATCH;
    }
    file = std::move(created);
    return ERROR_SUCCESS;
}

bool IsOpenedAt(HANDLE file, const wchar_t* path) {
    std::wstring finalPath = FinalPath(file);
    return !finalPath.empty() && SamePath(ShortForm(finalPath), path);
}

DWORD ReopenWithoutDelete(const wchar_t* path, DWORD access, DWORD share, OwnedHandle& file) {
    FileIdentity created;
    if (!Identify(file.Get(), created)) {
        DWORD error = GetLastError();
        DeleteThroughHandle(file.Get());
        file.Reset();
        return error;
    }
    file.Reset();
    // The reparse-point flag opens a link that took the name meanwhile as itself: it is then
    // another file, and refused.
    OwnedHandle reopened(CreateFileW(path, access | FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!reopened.IsValid())
        return GetLastError();
    FileIdentity found;
    if (!Identify(reopened.Get(), found) || !SameFile(created, found))
        return ERROR_FILE_EXISTS;
    if (!IsOpenedAt(reopened.Get(), path))
        return ERROR_REPARSE_TAG_MISMATCH;
    file = std::move(reopened);
    return ERROR_SUCCESS;
}
