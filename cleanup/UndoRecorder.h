#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RegExport.h"
#include "RegKey.h"
#include "String.h"
#include "UndoFile.h"

namespace qor {

// The smart cleanup's registry deletions under HKEY_LOCAL_MACHINE, each written to the run's undo
// file before it is made. Deletions are gathered in batches: a batch's entries go into the file
// with one write and are flushed, and only then are its keys and values deleted, so that the
// file holds at any moment everything already gone. A failure to write the file does not keep
// anything from being deleted: the cleanup is what lets the installation go on. Every such
// failure is logged with its error and the number of deletions made without a record, and every
// key or value that could not be recorded completely is logged by name.
class UndoRecorder {
public:
    UndoRecorder();                                  // into this run's undo file
    explicit UndoRecorder(UndoFile& file);
    ~UndoRecorder();                                 // finishes the last batch

    // The subkey `name` of `parent`, which is open as HKEY_LOCAL_MACHINE\`parentPath`, with its tree.
    void DeleteTree(RegKey& parent, const wchar_t* parentPath, const String& name);
    // A value's type and data as the caller read them with its name.
    struct ValueContent {
        DWORD type;
        const BYTE* data;
        DWORD size;
    };

    // The value `name` of `key`, which is open as HKEY_LOCAL_MACHINE\`keyPath`; recorded from
    // `content` when the caller read it already, else read from the key.
    void DeleteValue(RegKey& key, const wchar_t* keyPath, const String& name, const ValueContent* content = nullptr);
    // Takes `key` over when deletions still to be made were recorded from it (it is then left
    // closed): they are made through it, in the very key that was recorded, without opening it
    // again. A key replaced under the same path meanwhile is not touched.
    void HandOver(RegKey& key, const wchar_t* keyPath);
    // Writes the gathered entries, then makes their deletions.
    void FinishBatch();

    const std::wstring& Path() const { return file_.Path(); }
    int UnrecordedDeletions() const { return unrecorded_; }

    // Tests stop a run at a chosen point with this: it is called with the number (from 1) of each
    // deletion just before it is made, when its entry is already in the file.
    typedef void (*DeletionObserver)(int deletion);
    static void SetDeletionObserver(DeletionObserver observer);

private:
    UndoRecorder(const UndoRecorder&);
    UndoRecorder& operator=(const UndoRecorder&);

    struct Deletion {
        bool wholeKey;
        std::wstring keyPath;
        std::wstring name;
        HKEY recordedFrom;  // not owned; only compared with a key handed over
        RegKey* held;       // the handed-over key to delete in, or null: opened again by its path
    };

    bool IsPending(bool wholeKey, const wchar_t* keyPath, const String& name) const;
    void Add(bool wholeKey, HKEY recordedFrom, const wchar_t* keyPath, const String& name);
    DWORD WriteBatch();
    void MakeDeletions();

    UndoFile& file_;
    bool sectionWritten_;
    std::wstring entries_;
    ExportGaps gaps_;
    std::vector<Deletion> pending_;
    std::vector<std::unique_ptr<RegKey>> heldKeys_;  // handed over for the pending deletions
    int deletionsMade_;
    int unrecorded_;
};

} // namespace qor
