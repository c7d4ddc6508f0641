#include "UndoFolder.h"

#include "ProgramDataFolder.h"

namespace qor {

const wchar_t kUndoFileStem[] = L"Sweeper";
const wchar_t kUndoFileWildcard[] = L"Sweeper.*.undo.reg";
const wchar_t kPreviewFileWildcard[] = L"Sweeper.*.preview.reg";

std::wstring UndoFolder() { return ProgramDataFolder(); }

} // namespace qor
