#pragma once

// The arguments of a process command line: the text after the program name and the blanks that
// follow it, split off by the rule the C runtime uses for WinMain's narrow command line (double
// quotes toggle, outside them any character up to the blank ends the name). Points into
// `commandLine`; null gives the empty text.
const wchar_t* SkipProgramName(const wchar_t* commandLine);
