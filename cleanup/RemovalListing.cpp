/*
 * Receives each removal reported to the observer and appends it as a line to the undo file of the
 * run, under a heading written once per listing. The constructor registers the object and the
 * destructor puts the former observer back, so nested listings must end in reverse order. With
 * kUndoRecording off, neither touches the observer.
 */
#include "RemovalListing.h"

#include "LogFile.h"

namespace qor {

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kUnlistedLine[] = L"Undo file: %s deleted without a record - errCode = 0x%x (%d in this run)";
const wchar_t kFilesSection[] = L"deleted these files and folders (listed only: they cannot be restored from here)";
const wchar_t kPreviewFilesSection[] = L"a real run would delete these files and folders";
const wchar_t kRemovedFolderLine[] = L"; deleted folder: ";
const wchar_t kRemovedFileLine[] = L"; deleted file: ";
const wchar_t kLineEnd[] = L"\r\n";

} // namespace

RemovalListing::RemovalListing()
    : file_(UndoFile::OfThisRun()),
      sectionWritten_(false),
      unlisted_(0),
      previous_(kUndoRecording ? SetRemovalObserver(this) : nullptr) {}

RemovalListing::~RemovalListing() {
    if (kUndoRecording)
        SetRemovalObserver(previous_);
}

// Written at once but not flushed: a listing restores nothing, so it need not hold up the deletion.
void RemovalListing::Removed(const wchar_t* path, bool isFolder) {
    std::wstring line = (isFolder ? kRemovedFolderLine : kRemovedFileLine) + std::wstring(path) + kLineEnd;
    DWORD error = file_.Make();
    // The heading counts as written only after a successful append, so after a failure the next
    // removal tries it again.
    if (error == ERROR_SUCCESS)
        error = file_.Append(sectionWritten_ ? line : SectionLine() + line, false);
    if (error == ERROR_SUCCESS) {
        sectionWritten_ = true;
        return;
    }
    CLOGFile::Get(kLoggerName)->LogW(kUnlistedLine, path, static_cast<unsigned int>(error), ++unlisted_);
}

std::wstring RemovalListing::SectionLine() const {
    return UndoFile::SectionLine(file_.IsPreview() ? kPreviewFilesSection : kFilesSection);
}

} // namespace qor
