#include "ProgramDataFolder.h"

namespace {

// Written out, not asked for: the known-folder query builds the folder from a stored form that
// names environment variables, and an elevated program's environment is built from the user's,
// which the user changes without any rights (HKEY_CURRENT_USER\Environment).
const wchar_t kProgramDataFolder[] = L"C:\\ProgramData";

} // namespace

std::wstring ProgramDataFolder() { return kProgramDataFolder; }
