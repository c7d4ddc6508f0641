#include "FileChanges.h"

#include <windows.h>

#include "CheckedDestination.h"
#include "FileHelpers.h"
#include "LogFile.h"
#include "OwnedFindHandle.h"
#include "PreviewLines.h"

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kSeparator[] = L"\\";
const wchar_t kFolderContents[] = L"\\*";

// The items a path or pattern matches, without "." and "..", as qor::DeletePath and
// qor::CopyFolder go through them.
class Matches {
public:
    explicit Matches(const qor::String& pattern) : search_(FindFirstFileW(pattern.Text(), &item_)) {}

    // Moves to the next item; false when there is none left. The first call gives the first.
    bool Next() {
        bool first = !started_;
        started_ = true;
        if (!search_.IsValid())
            return false;
        if (!first && !FindNextFileW(search_.Get(), &item_))
            return false;
        return IsDotEntry() ? Next() : true;
    }
    const wchar_t* Name() const { return item_.cFileName; }
    bool IsFolder() const { return (item_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    // A link is deleted as the link itself: what it points at is not part of the deletion.
    bool IsLink() const { return (item_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

private:
    bool IsDotEntry() const {
        const wchar_t* name = item_.cFileName;
        return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
    }

    WIN32_FIND_DATAW item_ = {};
    OwnedFindHandle search_;
    bool started_ = false;
};

// As the file helpers read a path: without one trailing backslash.
qor::String WithoutTrailingSeparator(const wchar_t* path) {
    qor::String stripped(path ? path : L"");
    int length = stripped.Length();
    if (length > 0 && stripped.Text()[length - 1] == L'\\')
        stripped.Truncate(length - 1);
    return stripped;
}

qor::String ParentOf(const qor::String& path) {
    qor::String parent(path);
    int last = path.FindLast(kSeparator);
    parent.Truncate(last < 0 ? 0 : last);
    return parent;
}

qor::String ChildOf(const qor::String& parent, const wchar_t* name) { return parent + kSeparator + name; }

bool FolderExists(const qor::String& folder) {
    DWORD attributes = GetFileAttributesW(folder.Text());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void Log(const wchar_t* line, const qor::String& path) { CLOGFile::Get(kLoggerName)->LogW(line, path.Text()); }

void Log(const wchar_t* line, const qor::String& source, const qor::String& target) {
    CLOGFile::Get(kLoggerName)->LogW(line, source.Text(), target.Text());
}

// Each item the pattern matches, copied into `target`; a folder with its tree, the folder first.
void PreviewCopyInto(const qor::String& pattern, const qor::String& target) {
    qor::String sourceParent = ParentOf(pattern);
    Matches matches(pattern);
    while (matches.Next()) {
        qor::String source = ChildOf(sourceParent, matches.Name());
        qor::String copy = ChildOf(target, matches.Name());
        if (matches.IsFolder()) {
            Log(kPreviewCopyFolderLine, source, copy);
            PreviewCopyInto(source + kFolderContents, copy);
        } else {
            Log(kPreviewCopyFileLine, source, copy);
        }
    }
}

} // namespace

// The destination was checked before; each item still goes only through a handle at its path,
// in case a link was put on the way since.
void AppliedFileChanges::Delete(const wchar_t* pattern) { qor::DeletePathWithoutLinks(pattern); }

void AppliedFileChanges::Copy(const wchar_t* sourcePattern, const wchar_t* folder) {
    CopyIntoCheckedFolder(sourcePattern, folder);
}

// A folder's contents before the folder, as the deletion removes them.
void PreviewedFileChanges::Delete(const wchar_t* pattern) {
    qor::String stripped = WithoutTrailingSeparator(pattern);
    qor::String parent = ParentOf(stripped);
    Matches matches(stripped);
    while (matches.Next()) {
        qor::String item = ChildOf(parent, matches.Name());
        if (!matches.IsFolder()) {
            Log(kPreviewDeleteFileLine, item);
            continue;
        }
        if (!matches.IsLink())
            Delete((item + kFolderContents).Text());
        Log(kPreviewDeleteFolderLine, item);
    }
}

void PreviewedFileChanges::Copy(const wchar_t* sourcePattern, const wchar_t* folder) {
    qor::String target = WithoutTrailingSeparator(folder);
    // Only the last level is made; below a missing parent the real run copies nothing.
    if (!FolderExists(target)) {
        if (!FolderExists(ParentOf(target)))
            return;
        Log(kPreviewCreateFolderLine, target);
    }
    PreviewCopyInto(WithoutTrailingSeparator(sourcePattern), target);
}
