#include "FileHelpers.h"

#include <windows.h>

#include "AppExeLocations.h"
#include "FileOverlay.h"
#include "LogFile.h"
#include "NewFile.h"
#include "OwnedHandle.h"
#include "SystemLibrary.h"

namespace qor {

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kDeleteFolderLine[] = L"Delete Folder: %s";
const wchar_t kDeleteFileLine[] = L"Delete File: %s";
const wchar_t kFolderContents[] = L"\\*";
const wchar_t kSeparator[] = L"\\";
const wchar_t kRootBlock[] = L"\\";
const wchar_t kVersionFormat[] = L"%ld.%ld.%ld.%ld";
const wchar_t kVersionLibrary[] = L"version.dll";

IRemovalObserver* g_removalObserver = nullptr;

// How DeletePath removes each item: by its path, or through a handle whose final path is checked.
enum Removal { kByPath, kThroughCheckedHandle };

// At most one trailing backslash goes, so that "C:\A\B\" names the folder C:\A\B.
String WithoutTrailingSeparator(const wchar_t* path) {
    String stripped(path ? path : L"");
    int length = stripped.Length();
    if (length > 0 && stripped.Text()[length - 1] == L'\\')
        stripped.Truncate(length - 1);
    return stripped;
}

// The text before the last backslash; the empty text when there is none.
String ParentOf(const String& path) {
    String parent(path);
    int last = path.FindLast(kSeparator);
    parent.Truncate(last < 0 ? 0 : last);
    return parent;
}

String ChildOf(const String& parent, const wchar_t* name) { return parent + kSeparator + name; }

// One FindFirstFileW search and its current item; the search handle is closed with the object.
// In a run that changes nothing, what the run has removed is passed over.
class FileSearch {
public:
    explicit FileSearch(const wchar_t* pattern)
        : handle_(FindFirstFileW(pattern, &item_)),
          overlay_(FileOverlay::Active()),
          found_(handle_ != INVALID_HANDLE_VALUE) {
        if (overlay_ && found_) {
            parent_ = ParentOf(String(pattern));
            if (IsRemoved())
                found_ = Next();
        }
    }
    ~FileSearch() {
        if (handle_ != INVALID_HANDLE_VALUE)
            FindClose(handle_);
    }

    bool Found() const { return found_; }
    bool Next() {
        while (FindNextFileW(handle_, &item_))
            if (!IsRemoved())
                return true;
        return false;
    }
    const wchar_t* Name() const { return item_.cFileName; }
    bool IsFolder() const { return (item_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    // Junctions and symbolic links: removing one must never reach what it points at.
    bool IsLink() const { return (item_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    bool IsDotEntry() const {
        const wchar_t* name = item_.cFileName;
        return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
    }

private:
    FileSearch(const FileSearch&);
    FileSearch& operator=(const FileSearch&);

    bool IsRemoved() const {
        return overlay_ && !IsDotEntry() && overlay_->IsRemoved(ChildOf(parent_, item_.cFileName).Text());
    }

    WIN32_FIND_DATAW item_;
    HANDLE handle_;
    const FileOverlay* overlay_;
    String parent_;
    bool found_;
};

// A version block from the process heap, freed with the object.
class HeapBlock {
public:
    explicit HeapBlock(DWORD size) : block_(HeapAlloc(GetProcessHeap(), 0, size)) {}
    ~HeapBlock() {
        if (block_)
            HeapFree(GetProcessHeap(), 0, block_);
    }
    void* Get() const { return block_; }

private:
    HeapBlock(const HeapBlock&);
    HeapBlock& operator=(const HeapBlock&);
    void* block_;
};

// The version-resource functions, taken from the system folder's version.dll when they are
// needed: the library is no known DLL, so importing it at load time would let a version.dll
// beside the program take its place.
class VersionFunctions {
public:
    VersionFunctions()
        : library_(kVersionLibrary),
          size_(library_.Find<SizeFunction>("GetFileVersionInfoSizeW")),
          read_(library_.Find<ReadFunction>("GetFileVersionInfoW")),
          query_(library_.Find<QueryFunction>("VerQueryValueW")) {}

    bool Found() const { return size_ && read_ && query_; }
    DWORD Size(const wchar_t* program) const { return size_(program, nullptr); }
    bool Read(const wchar_t* program, DWORD size, void* block) const { return read_(program, 0, size, block) != FALSE; }
    VS_FIXEDFILEINFO* Fixed(void* block) const {
        void* fixed = nullptr;
        UINT length = 0;
        return query_(block, kRootBlock, &fixed, &length) ? static_cast<VS_FIXEDFILEINFO*>(fixed) : nullptr;
    }

private:
    VersionFunctions(const VersionFunctions&);
    VersionFunctions& operator=(const VersionFunctions&);

    typedef DWORD(WINAPI* SizeFunction)(LPCWSTR, LPDWORD);
    typedef BOOL(WINAPI* ReadFunction)(LPCWSTR, DWORD, DWORD, LPVOID);
    typedef BOOL(WINAPI* QueryFunction)(LPCVOID, LPCWSTR, LPVOID*, PUINT);

    SystemLibrary library_;
    SizeFunction size_;
    ReadFunction read_;
    QueryFunction query_;
};

void LogAttempt(const wchar_t* line, const String& path) { CLOGFile::Get(kLoggerName)->LogW(line, path.Text()); }

void TellRemoved(BOOL removed, const String& path, bool isFolder) {
    if (removed && g_removalObserver)
        g_removalObserver->Removed(path.Text(), isFolder);
}

// Whether the file system would let the item be deleted, asked without changing anything: it
// must open for deletion, and a file must not be read-only, which DeleteFileW refuses.
bool WouldDelete(const String& path, bool isFolder) {
    DWORD attributes = GetFileAttributesW(path.Text());
    if (attributes == INVALID_FILE_ATTRIBUTES || (!isFolder && (attributes & FILE_ATTRIBUTE_READONLY)))
        return false;
    OwnedHandle item(CreateFileW(path.Text(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return item.IsValid();
}

bool HoldsAnything(const String& folder) {
    FileSearch search((folder + kFolderContents).Text());
    if (!search.Found())
        return false;
    do {
        if (!search.IsDotEntry())
            return true;
    } while (search.Next());
    return false;
}

// The item opened as itself (a link as the link) and removed when it lies at the path meant; the
// system then refuses what it refuses by path: a read-only file, a folder that is not empty.
BOOL RemoveThroughCheckedHandle(const String& path) {
    OwnedHandle item(CreateFileW(path.Text(), DELETE | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!item.IsValid() || !IsOpenedAt(item.Get(), path.Text()))
        return FALSE;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(item.Get(), FileDispositionInfo, &disposition, sizeof disposition);
}

// In a run that changes nothing, a folder is removed as RemoveDirectoryW would remove it: a link
// as the link itself, any other folder only once nothing is left in it.
BOOL RemoveFolder(const String& folder, bool isLink, Removal removal) {
    FileOverlay* overlay = FileOverlay::Active();
    if (!overlay)
        return removal == kByPath ? RemoveDirectoryW(folder.Text()) : RemoveThroughCheckedHandle(folder);
    if ((!isLink && HoldsAnything(folder)) || !WouldDelete(folder, true))
        return FALSE;
    overlay->Remove(folder.Text(), true);
    return TRUE;
}

BOOL RemoveFile(const String& file, Removal removal) {
    FileOverlay* overlay = FileOverlay::Active();
    if (!overlay)
        return removal == kByPath ? DeleteFileW(file.Text()) : RemoveThroughCheckedHandle(file);
    if (!WouldDelete(file, false))
        return FALSE;
    overlay->Remove(file.Text(), false);
    return TRUE;
}

void DeleteMatches(const wchar_t* path, Removal removal);

void DeleteFolder(const String& folder, bool isLink, Removal removal) {
    // A link is removed as the link itself: its target lies outside what is being deleted.
    if (!isLink)
        DeleteMatches((folder + kFolderContents).Text(), removal);
    BOOL removed = RemoveFolder(folder, isLink, removal);
    LogAttempt(kDeleteFolderLine, folder);
    TellRemoved(removed, folder, true);
}

void DeleteOneFile(const String& file, Removal removal) {
    BOOL removed = RemoveFile(file, removal);
    LogAttempt(kDeleteFileLine, file);
    TellRemoved(removed, file, false);
}

// Each deletion is logged after the attempt, whether it worked or not: the log records what was
// tried. Attributes are left alone, so a read-only file (and its folder) stays.
void DeleteMatches(const wchar_t* path, Removal removal) {
    String stripped = WithoutTrailingSeparator(path);
    String parent = ParentOf(stripped);
    FileSearch search(stripped.Text());
    if (!search.Found())
        return;
    do {
        if (search.IsDotEntry())
            continue;
        String item = ChildOf(parent, search.Name());
        if (search.IsFolder())
            DeleteFolder(item, search.IsLink(), removal);
        else
            DeleteOneFile(item, removal);
    } while (search.Next());
}

void CopyItem(const FileSearch& search, const String& sourceParent, const String& destination) {
    String source = ChildOf(sourceParent, search.Name());
    String target = ChildOf(destination, search.Name());
    if (search.IsFolder()) {
        CreateDirectoryW(target.Text(), nullptr);
        CopyFolder((source + kFolderContents).Text(), target.Text());
    } else {
        CopyFileW(source.Text(), target.Text(), FALSE);
    }
}

} // namespace

IRemovalObserver* SetRemovalObserver(IRemovalObserver* observer) {
    IRemovalObserver* previous = g_removalObserver;
    g_removalObserver = observer;
    return previous;
}

bool FileExists(const wchar_t* path) {
    if (!path)
        return false;
    FileSearch search(path);
    return search.Found();
}

void DeletePath(const wchar_t* path) { DeleteMatches(path, kByPath); }

void DeletePathWithoutLinks(const wchar_t* path) { DeleteMatches(path, kThroughCheckedHandle); }

void CopyFolder(const wchar_t* source, const wchar_t* destination) {
    String pattern = WithoutTrailingSeparator(source);
    String target = WithoutTrailingSeparator(destination);
    // Only the last level is made; an existing folder is fine.
    CreateDirectoryW(target.Text(), nullptr);
    String sourceParent = ParentOf(pattern);
    FileSearch search(pattern.Text());
    if (!search.Found())
        return;
    do {
        if (!search.IsDotEntry())
            CopyItem(search, sourceParent, target);
    } while (search.Next());
}

int FindAppExeLocation() {
    for (int location = 0; location < kAppExeLocationCount; ++location)
        if (FileExists(kAppExeLocations[location]))
            return location;
    return -1;
}

bool FindAppExe(String& path) {
    int location = FindAppExeLocation();
    path = location >= 0 ? kAppExeLocations[location] : L"";
    return location >= 0;
}

// Only the fixed file version counts; the product version and the string table are not read.
void GetFileVersionString(const String& program, String& version) {
    String result(L"");
    VersionFunctions versions;
    if (!program.IsEmpty() && versions.Found()) {
        DWORD size = versions.Size(program.Text());
        HeapBlock block(size);
        VS_FIXEDFILEINFO* fixed =
            block.Get() && versions.Read(program.Text(), size, block.Get()) ? versions.Fixed(block.Get()) : nullptr;
        if (fixed) {
            result.Format(kVersionFormat, static_cast<long>(HIWORD(fixed->dwFileVersionMS)),
                          static_cast<long>(LOWORD(fixed->dwFileVersionMS)),
                          static_cast<long>(HIWORD(fixed->dwFileVersionLS)),
                          static_cast<long>(LOWORD(fixed->dwFileVersionLS)));
        }
    }
    version = result;
}

} // namespace qor
