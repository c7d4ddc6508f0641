#include "UndoFolder.h"

namespace qor {

const wchar_t kUndoFileStem[] = L"Sweeper";
const wchar_t kUndoFileWildcard[] = L"Sweeper.*.undo.reg";
const wchar_t kPreviewFileWildcard[] = L"Sweeper.*.preview.reg";

// Written out, not asked for: the known-folder query builds the folder from a stored form that
// names environment variables, and an elevated program's environment is built from the user's,
// which the user changes without any rights (HKEY_CURRENT_USER\Environment).
const wchar_t kUndoFolder[] = L"C:\\ProgramData";

std::wstring UndoFolder() { return kUndoFolder; }

} // namespace qor
