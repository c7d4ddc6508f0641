#pragma once

#include <windows.h>

#include <string>

#include "OwnedHandle.h"
#include "ProtectedFileSecurity.h"

namespace qor {

// Recording is built into every shipped tool; only the benchmark's yardstick build, which
// measures what recording costs, leaves it out.
#if defined(KIT_UNDO_RECORDING_OFF)
const bool kUndoRecording = false;
#else
const bool kUndoRecording = true;
#endif

// A run's undo file: what the run deleted, in the text that "reg import" reads back (UTF-16LE
// with a byte-order mark, "Windows Registry Editor Version 5.00" first). The run creates it new
// at its first entry, under a name with a random part that nobody can take in advance
// ("Sweeper.<yyyymmdd>.<hhmmss>.<random>.undo.reg"), with security and an owner of its own
// (ProtectedFileSecurity), and keeps it open without sharing until the process ends: no other
// process can write it, lock it or put anything before the run's entries. Entries are appended whole or not at all.
// A preview's file is made the same way and holds what a real run would delete; it is named
// "...<random>.preview.reg" and its first comment line says that it must not be imported.
class UndoFile {
public:
    enum Kind { kUndo, kPreview };

    // A file to be made in `folder` (empty: none can be made).
    explicit UndoFile(const std::wstring& folder, Kind kind = kUndo);

    // The file every part of this run writes, in the undo folder (UndoFolder.h): the preview
    // file while a Preview lives.
    static UndoFile& OfThisRun();

    bool IsPreview() const { return kind_ == kPreview; }

    // Makes the file at the first call and logs its path; later calls give the first one's
    // result. ERROR_SUCCESS, or the Win32 error that kept it from being made (logged too).
    DWORD Make();
    // Appends `block` with one write (Make must have succeeded). With `flush` it reaches the disk
    // before this returns. ERROR_SUCCESS, or the error: when the write failed nothing of the block
    // is in the file; when only the flush failed the block is written whole, but may not have
    // reached the disk.
    DWORD Append(const std::wstring& block, bool flush);

    // The file's full path once it is made, else empty.
    const std::wstring& Path() const { return path_; }
    // A section's comment line: "; <date> <time> <program> (process <id>) <what>", CR LF.
    static std::wstring SectionLine(const std::wstring& what);

private:
    UndoFile(const UndoFile&);
    UndoFile& operator=(const UndoFile&);

    DWORD Create();
    DWORD WriteAtEnd(const std::wstring& block);

    std::wstring folder_;
    Kind kind_;
    std::wstring path_;
    OwnedHandle handle_;
    bool tried_;
    DWORD makeError_;
};

} // namespace qor
