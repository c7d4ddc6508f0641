#pragma once

#include <windows.h>

// The text of the help box that "/?" shows.
extern const wchar_t kHelpText[];

// Shows a message box with the launcher's own icon; returns when the user closes it.
void ShowHelpBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style, WORD icon);
