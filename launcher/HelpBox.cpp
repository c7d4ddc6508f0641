/*
 * Holds the help text and shows a message box through MessageBoxIndirectW, which can take its icon
 * from a module's resources.
 */
#include "HelpBox.h"

const wchar_t kHelpText[] =
    L"Supported Cmd line parameters: \n"
    L" /s\tHide initialization dialog \n"
    L" /s /v/qn\tSilent install mode \n"
    L" /V\"parm\"\tPass parameters to MsiExec \n"
    L" /x\tUninstall";

void ShowHelpBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style, WORD icon) {
    MSGBOXPARAMSW box = {};
    box.cbSize = sizeof box;
    box.hwndOwner = owner;
    box.hInstance = GetModuleHandleW(nullptr);
    box.lpszText = text;
    box.lpszCaption = caption;
    // MB_USERICON makes Windows use lpszIcon, looked up in hInstance; without the flag the icon
    // would be ignored.
    box.dwStyle = style | MB_USERICON;
    box.lpszIcon = MAKEINTRESOURCEW(icon);
    box.dwContextHelpId = 0;
    box.lpfnMsgBoxCallback = nullptr;
    box.dwLanguageId = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
    MessageBoxIndirectW(&box);
}
