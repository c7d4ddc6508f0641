#include "UndoRecorder.h"

#include <windows.h>

#include "LogFile.h"

namespace qor {

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kUnrecordedLine[] =
    L"Undo file: %d deletions made without a record - errCode = 0x%x (%d in this run)";
const wchar_t kGapLine[] = L"Undo file: not recorded completely: %s - errCode = 0x%x";
const wchar_t kNameGapLine[] = L"Undo file: not recorded: %s - the file cannot hold its name";

const wchar_t kMachineRoot[] = L"HKEY_LOCAL_MACHINE\\";
const wchar_t kPathSeparator[] = L"\\";
const wchar_t kRegistrySection[] = L"deleted these registry keys and values; to restore them: reg import \"";
const wchar_t kRegistrySectionEnd[] = L"\"";
const wchar_t kPreviewRegistrySection[] = L"a real run would delete these registry keys and values";
// reg import works in the view it is told, whatever program runs it. Each build names the one
// view it can be in.
#if defined(_WIN64)
const wchar_t k64BitView[] = L" /reg:64";
#else
const wchar_t k32BitView[] = L" /reg:32";
#endif

// A batch is written once it holds this many deletions or this much text: each flush costs a
// disk round trip, so the component pass's thousands of deletions share a few.
const size_t kBatchDeletions = 512;
const size_t kBatchCharacters = size_t{256} * 1024;

UndoRecorder::DeletionObserver g_deletionObserver = nullptr;

// The view this process sees, as reg import has to be told it to write into that view again. On
// 32-bit Windows there is one view and nothing needs telling.
const wchar_t* ImportViewSwitch() {
#if defined(_WIN64)
    return k64BitView;
#else
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? k32BitView : L"";
#endif
}

std::wstring RegistrySection(const UndoFile& file) {
    if (file.IsPreview())
        return UndoFile::SectionLine(kPreviewRegistrySection);
    return UndoFile::SectionLine(kRegistrySection + file.Path() + kRegistrySectionEnd + ImportViewSwitch());
}

std::wstring MachinePath(const wchar_t* keyPath) { return std::wstring(kMachineRoot) + keyPath; }

const wchar_t* TextOf(const String& name) { return name.Text() ? name.Text() : L""; }

// A registry name may hold line breaks and other control characters; in a log line they would
// cut it or make up another.
std::wstring Printable(const std::wstring& text) {
    std::wstring printable(text);
    for (wchar_t& c : printable)
        if (c < L' ')
            c = L'?';
    return printable;
}

void LogGaps(const ExportGaps& gaps) {
    CLOGFile* log = CLOGFile::Get(kLoggerName);
    for (const ExportGap& gap : gaps) {
        if (gap.error == ERROR_SUCCESS)
            log->LogW(kNameGapLine, Printable(gap.path).c_str());
        else
            log->LogW(kGapLine, Printable(gap.path).c_str(), static_cast<unsigned int>(gap.error));
    }
}

// A key or value that does not exist is deleted by nobody, so nothing of it is missing from the
// file. A failed export added exactly one gap: the reason it failed.
void ForgetIfMissing(bool exported, ExportGaps& gaps) {
    if (!exported && !gaps.empty() && gaps.back().error == ERROR_FILE_NOT_FOUND)
        gaps.pop_back();
}

} // namespace

UndoRecorder::UndoRecorder() : UndoRecorder(UndoFile::OfThisRun()) {}

UndoRecorder::UndoRecorder(UndoFile& file)
    : file_(file), sectionWritten_(false), deletionsMade_(0), unrecorded_(0) {}

UndoRecorder::~UndoRecorder() { FinishBatch(); }

void UndoRecorder::SetDeletionObserver(DeletionObserver observer) { g_deletionObserver = observer; }

void UndoRecorder::DeleteTree(RegKey& parent, const wchar_t* parentPath, const String& name) {
    if (!kUndoRecording) {
        parent.DeleteTree(TextOf(name));
        return;
    }
    if (IsPending(true, parentPath, name))
        return;
    std::wstring path = MachinePath(parentPath);
    if (!name.IsEmpty())
        path += kPathSeparator + std::wstring(name.Text());
    // A preview's earlier batches deleted nothing, but the export must find what a real run finds:
    // a key already gone.
    if (!parent.Hides(TextOf(name)))
        ForgetIfMissing(AppendKeyExport(parent.Handle(), TextOf(name), path, entries_, gaps_), gaps_);
    Add(true, parent.Handle(), parentPath, name);
}

void UndoRecorder::DeleteValue(RegKey& key, const wchar_t* keyPath, const String& name, const ValueContent* content) {
    if (!kUndoRecording) {
        key.DeleteValue(TextOf(name));
        return;
    }
    if (IsPending(false, keyPath, name))
        return;
    // A value a preview's earlier batch deleted is gone already, as in the real run.
    bool gone = key.HidesValue(TextOf(name));
    if (!gone && content)
        AppendReadValueExport(MachinePath(keyPath), TextOf(name), content->type, content->data, content->size,
                              entries_, gaps_);
    else if (!gone)
        ForgetIfMissing(AppendValueExport(key.Handle(), MachinePath(keyPath), TextOf(name), entries_, gaps_), gaps_);
    Add(false, key.Handle(), keyPath, name);
}

// Only the deletions of the current batch can be waiting for the key: the ones recorded from it
// stand together at the batch's end, since the caller hands the key over once it is done with it.
void UndoRecorder::HandOver(RegKey& key, const wchar_t* keyPath) {
    if (!key.IsOpen())
        return;
    RegKey* held = nullptr;
    for (size_t i = pending_.size(); i-- > 0;) {
        Deletion& deletion = pending_[i];
        if (deletion.held || deletion.recordedFrom != key.Handle() || deletion.keyPath != keyPath)
            break;
        if (!held) {
            heldKeys_.emplace_back(new RegKey);
            held = heldKeys_.back().get();
        }
        deletion.held = held;
    }
    if (held)
        held->TakeFrom(key);
}

// What is deleted twice in a row (a value matching two listed codes) is recorded once; the
// second deletion would find nothing anyway.
bool UndoRecorder::IsPending(bool wholeKey, const wchar_t* keyPath, const String& name) const {
    if (pending_.empty())
        return false;
    const Deletion& last = pending_.back();
    return last.wholeKey == wholeKey && last.keyPath == keyPath && last.name == TextOf(name);
}

void UndoRecorder::Add(bool wholeKey, HKEY recordedFrom, const wchar_t* keyPath, const String& name) {
    Deletion deletion = {wholeKey, keyPath, TextOf(name), recordedFrom, nullptr};
    pending_.push_back(deletion);
    if (pending_.size() >= kBatchDeletions || entries_.size() >= kBatchCharacters)
        FinishBatch();
}

void UndoRecorder::FinishBatch() {
    if (pending_.empty())
        return;
    LogGaps(gaps_);
    DWORD error = WriteBatch();
    if (error != ERROR_SUCCESS) {
        int batch = static_cast<int>(pending_.size());
        unrecorded_ += batch;
        CLOGFile::Get(kLoggerName)->LogW(kUnrecordedLine, batch, static_cast<unsigned int>(error), unrecorded_);
    }
    MakeDeletions();
    entries_.clear();
    gaps_.clear();
    pending_.clear();
    heldKeys_.clear();
}

// The section line names the file in its import command, so it follows the file's making.
DWORD UndoRecorder::WriteBatch() {
    DWORD error = file_.Make();
    if (error != ERROR_SUCCESS)
        return error;
    if (sectionWritten_)
        return file_.Append(entries_, true);
    error = file_.Append(RegistrySection(file_) + entries_, true);
    sectionWritten_ = error == ERROR_SUCCESS;
    return error;
}

// Keys not handed over are opened again by their paths; deletions in one key follow each other
// and share one opening.
void UndoRecorder::MakeDeletions() {
    RegKey opened;
    const std::wstring* openPath = nullptr;
    for (const Deletion& deletion : pending_) {
        if (!deletion.held && (!openPath || *openPath != deletion.keyPath)) {
            openPath = &deletion.keyPath;
            opened.Open(HKEY_LOCAL_MACHINE, deletion.keyPath.c_str());
        }
        RegKey& key = deletion.held ? *deletion.held : opened;
        if (g_deletionObserver)
            g_deletionObserver(++deletionsMade_);
        if (!key.IsOpen())
            continue;
        if (deletion.wholeKey)
            key.DeleteTree(deletion.name.c_str());
        else
            key.DeleteValue(deletion.name.c_str());
    }
}

} // namespace qor
