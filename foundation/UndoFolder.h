#pragma once

#include <string>

namespace qor {

// Where the cleanup tool keeps the undo file of each run: the machine's program data folder
// ("C:\ProgramData", see ProgramDataFolder.h). Its root lets users add files but not delete or
// rename what others made, and nothing of a user's session can move it elsewhere, so a file made
// there with security of its own stays as the tool wrote it.
std::wstring UndoFolder();

// The names of the undo files in that folder: "Sweeper.<yyyymmdd>.<hhmmss>.<16 hexadecimal
// digits>.undo.reg", the date and time of the run's start and a random part. A preview, which
// changes nothing, writes what a run would delete beside them, in the same form, under
// "Sweeper.<yyyymmdd>.<hhmmss>.<16 hexadecimal digits>.preview.reg".
extern const wchar_t kUndoFileStem[];
extern const wchar_t kUndoFileWildcard[];
extern const wchar_t kPreviewFileWildcard[];

} // namespace qor
