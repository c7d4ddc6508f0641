#pragma once

#include <windows.h>

#include <string>

#include "OwnedHandle.h"

namespace qor {

// Recording is built into every shipped tool; only the benchmark's yardstick build, which
// measures what recording costs, leaves it out.
#if defined(KIT_UNDO_RECORDING_OFF)
const bool kUndoRecording = false;
#else
const bool kUndoRecording = true;
#endif

// The cleanup tool's undo file: what a run deleted, in the text that "reg import" reads back
// (UTF-16LE with a byte-order mark, "Windows Registry Editor Version 5.00" first). The file is
// made by the first entry and never truncated or overwritten: a later run, or another part of
// the same run, appends its own section. Entries are appended whole or not at all.
class UndoFile {
public:
    // `section` is the comment line (with its CR LF) that heads this object's first entry.
    UndoFile(const std::wstring& path, const std::wstring& section);

    // Appends `entries` with one write, after the file header when the file is new and after
    // this object's section line the first time. With `flush` the entries reach the disk before
    // this returns. False when they could not be written (then nothing of them is in the file)
    // or not flushed.
    bool Append(const std::wstring& entries, bool flush);

    const std::wstring& Path() const { return path_; }

    // "<local application data>\Sweeper.<yyyymmdd>.<hhmmss>.undo.reg", named after the moment
    // this process started, as its own log is; empty when the folder cannot be had.
    static std::wstring PathOfThisRun();
    // A section's comment line: "; <date> <time> <program> (process <id>) <what>", CR LF.
    static std::wstring SectionLine(const std::wstring& what);

private:
    UndoFile(const UndoFile&);
    UndoFile& operator=(const UndoFile&);

    bool Open();
    bool WriteAtEnd(const std::wstring& block);

    std::wstring path_;
    std::wstring section_;
    OwnedHandle handle_;
    bool sectionWritten_;
};

} // namespace qor
