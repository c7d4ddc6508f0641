#pragma once

#include <windows.h>

#include "OwnedHandle.h"

// Files that a program running with more rights than the user writes into folders the user may
// influence. The file is always one this call creates: an existing name (a file planted in
// advance, a link) is never opened, and a file that turns out not to lie at the path asked for
// (a junction or link on the way) is deleted again through its own handle and refused.

// Creates `path` new with `access` (DELETE and FILE_READ_ATTRIBUTES are added for the checks),
// `share` and `security` (null: the folder's inherited security). Returns ERROR_SUCCESS with the
// handle in `file`, ERROR_FILE_EXISTS when the name is taken, ERROR_REPARSE_TAG_MISMATCH when the
// file was reached by another path than `path` (then nothing is left behind), or the Win32 error.
DWORD CreateNewFile(const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                    OwnedHandle& file);

// Gives back the checked `file` that CreateNewFile made at `path` for a handle without the
// DELETE access of the checks, opened with `access` and `share`: while a handle with DELETE is
// open, a reader must share delete too, which the usual viewers and editors do not. The handle
// goes first, since any second handle would have to share delete with it; the file opened again
// must then be the same file (same volume and file index) and again lie at `path`. Returns
// ERROR_SUCCESS with the new handle in `file`; else `file` is empty and the result is
// ERROR_FILE_EXISTS when another file took the name meanwhile (as when it had been there before),
// ERROR_REPARSE_TAG_MISMATCH when the file is now reached through a link, or the Win32 error of
// the opening.
DWORD ReopenWithoutDelete(const wchar_t* path, DWORD access, DWORD share, OwnedHandle& file);

// Whether the open `file` is the file `path` names: its final path, links and junctions
// resolved, is `path` (letter case aside). False when the final path cannot be read.
bool IsOpenedAt(HANDLE file, const wchar_t* path);
