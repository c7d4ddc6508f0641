#pragma once

#include "String.h"

// The agent-file steps run with whatever rights the launcher has, SYSTEM's among them, and write
// into folders that other accounts may have made in advance ("C:\ProgramData" lets any user make
// folders). So nothing is written, copied or deleted through a link: each destination folder is
// checked on the way, and files are made or replaced only through a handle whose final path is
// the one meant.

// Whether every folder on the way to `folder` that exists is a plain folder: no junction,
// symbolic link or mount point, and opened at the path meant. Folders still missing at the end
// pass: the steps make them under the checked ones.
bool IsReachedWithoutLinks(const wchar_t* folder);

// The check above; a destination that fails it is logged with
// "Agent files: %s is reached through a link - left alone".
bool IsUsableDestination(const wchar_t* folder);

// As qor::CopyFolder: copies what the source pattern matches into `folder`, folders with their
// trees, making the last level of `folder` (and each copied folder) when missing, with its
// parent's rights. Every folder is checked before anything goes into it, and each file is written
// through a handle whose final path was checked: a file made new, or one of the same name replaced
// when it is a plain file of one name. What fails the checks is left alone and logged.
void CopyIntoCheckedFolder(const wchar_t* sourcePattern, const wchar_t* folder);
