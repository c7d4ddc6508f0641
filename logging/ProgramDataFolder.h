#pragma once

#include <string>

// The machine's program data folder ("C:\ProgramData"): the cleanup tool's undo files lie there,
// and a log whose own folder is reached through a link goes there instead. Its root lets users
// add files but not delete or rename what others made. Empty when the folder cannot be had.
std::wstring ProgramDataFolder();
