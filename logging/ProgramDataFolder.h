#pragma once

#include <string>

// The machine's program data folder, "C:\ProgramData", as a fixed path: the cleanup tool's undo
// files lie there, and a log whose own folder is reached through a link goes there instead. Its
// root lets users add files but not delete or rename what others made, and nothing of a user's
// session (environment, HKEY_CURRENT_USER) can move it elsewhere.
std::wstring ProgramDataFolder();
