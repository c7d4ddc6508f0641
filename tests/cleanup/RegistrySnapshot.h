#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

// What registry trees under HKEY_LOCAL_MACHINE hold, byte for byte, to compare before and after;
// and the platform's own "reg import".
namespace cleanuptest {

struct StoredValue {
    DWORD type;
    std::vector<BYTE> data;
};

// Every key of the trees (by full path), each with its values by exact name; a missing tree
// adds nothing.
typedef std::map<std::wstring, std::map<std::wstring, StoredValue>> RegistrySnapshot;
RegistrySnapshot Snapshot(const std::vector<std::wstring>& trees);

// One line per key or value that is missing, added or different in `after`; empty when equal.
std::vector<std::string> Differences(const RegistrySnapshot& before, const RegistrySnapshot& after);

// Runs "reg import <file>" (with `view`, such as L"/reg:64", when given) and returns its exit code.
DWORD RegImport(const std::wstring& file, const std::wstring& view = std::wstring());

// Whether a file name is an undo file's as docs/deploying.md names them:
// "Sweeper.<yyyymmdd>.<hhmmss>.<16 lower-case hexadecimal digits>.undo.reg".
bool IsUndoFileName(const std::wstring& name);
// The same for a preview's file: "Sweeper.<yyyymmdd>.<hhmmss>.<16 digits>.preview.reg".
bool IsPreviewFileName(const std::wstring& name);
// The preview files in the program data folder (one whose name is not of that form fails the
// running test), and their removal.
std::vector<std::wstring> PreviewFiles();
void RemovePreviewFiles();
// The full paths of the files "Sweeper.*.undo.reg" in the folder; one whose name is not of the
// documented form fails the running test.
std::vector<std::wstring> UndoFilesIn(const std::wstring& folder);
// The undo files of cleanup runs: in the program data folder.
std::vector<std::wstring> UndoFiles();
// Removes them, but for the one a process still holds open (its run has not ended).
void RemoveUndoFiles();
// An undo file's text (UTF-16LE after its byte-order mark).
std::wstring ReadUndoText(const std::wstring& file);

} // namespace cleanuptest
