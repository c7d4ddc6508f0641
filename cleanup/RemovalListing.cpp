#include "RemovalListing.h"

namespace qor {

namespace {

const wchar_t kFilesSection[] = L"deleted these files and folders (listed only: they cannot be restored from here)";
const wchar_t kRemovedFolderLine[] = L"; deleted folder: ";
const wchar_t kRemovedFileLine[] = L"; deleted file: ";
const wchar_t kLineEnd[] = L"\r\n";

} // namespace

RemovalListing::RemovalListing()
    : file_(kUndoRecording ? UndoFile::PathOfThisRun() : std::wstring(), UndoFile::SectionLine(kFilesSection)),
      previous_(kUndoRecording ? SetRemovalObserver(this) : nullptr) {}

RemovalListing::~RemovalListing() {
    if (kUndoRecording)
        SetRemovalObserver(previous_);
}

// Written at once but not flushed: a listing restores nothing, so it need not hold up the deletion.
void RemovalListing::Removed(const wchar_t* path, bool isFolder) {
    file_.Append((isFolder ? kRemovedFolderLine : kRemovedFileLine) + std::wstring(path) + kLineEnd, false);
}

} // namespace qor
