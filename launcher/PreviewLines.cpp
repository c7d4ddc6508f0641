/*
 * Holds the wide format texts that preview runs hand to the logger, which fills the placeholders
 * from the call's arguments in order. The header's extern declarations give these const arrays
 * external linkage; without that include each would be private to this file and its users would
 * not link.
 */
#include "PreviewLines.h"

const wchar_t kPreviewOpeningLine[] = L"Preview: the launcher changes nothing on this machine; only the cleanup tool runs, with /preview";
const wchar_t kPreviewInstallModeLine[] = L"Preview: would switch the terminal server into install mode: %s";
const wchar_t kPreviewCleanupToolLine[] = L"Preview: cleanup tool started to preview: %s";
// Takes two arguments, the folder first.
const wchar_t kPreviewCleanupFileLine[] = L"Preview: cleanup tool's list of what it would delete: %s\\%s";
const wchar_t kPreviewRuntimePackageLine[] = L"Preview: would run the runtime package: %s";
const wchar_t kPreviewRuntimeSkippedLine[] = L"Preview: would skip the runtime package, the product is installed: %s";
const wchar_t kPreviewInstallerLine[] = L"Preview: would run the installer: %s";
const wchar_t kPreviewDeleteFileLine[] = L"Preview: would delete File: %s";
const wchar_t kPreviewDeleteFolderLine[] = L"Preview: would delete Folder: %s";
const wchar_t kPreviewCreateFolderLine[] = L"Preview: would create Folder: %s";
const wchar_t kPreviewCopyFileLine[] = L"Preview: would copy File: %s to %s";
const wchar_t kPreviewCopyFolderLine[] = L"Preview: would copy Folder: %s to %s";
