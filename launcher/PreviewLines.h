#pragma once

// The lines a preview ("/preview") logs in place of what a real run would do. A preview decides
// everything as a real run does and changes nothing; each line names what the real run would
// have run, deleted, copied or made.
extern const wchar_t kPreviewOpeningLine[];
extern const wchar_t kPreviewInstallModeLine[];       // %s: the command
extern const wchar_t kPreviewCleanupToolLine[];       // %s: its command line
extern const wchar_t kPreviewCleanupFileLine[];       // %s\%s: folder and file names
extern const wchar_t kPreviewRuntimePackageLine[];    // %s: its command line
extern const wchar_t kPreviewRuntimeSkippedLine[];    // %s: the installed TaviApp.exe
extern const wchar_t kPreviewInstallerLine[];         // %s: the installer command
extern const wchar_t kPreviewDeleteFileLine[];        // %s: the file
extern const wchar_t kPreviewDeleteFolderLine[];      // %s: the folder
extern const wchar_t kPreviewCreateFolderLine[];      // %s: the folder
extern const wchar_t kPreviewCopyFileLine[];          // %s to %s: source and target
extern const wchar_t kPreviewCopyFolderLine[];        // %s to %s: source and target
