#pragma once

#include "FileChanges.h"
#include "String.h"

// The "/FW" switch: the agent files of the installed product, refreshed from the launcher's
// folder or removed; `changes` carries the deletions and copies out, or previews them. A
// destination folder reached through a link is left alone (CheckedDestination.h), in a preview
// as in a real run.

// Replaces the agent files in the Program Files tree of the installed TaviApp.exe with those of
// `directory` (the launcher's folder, no trailing backslash), and the update information file
// when the folder holds one. Without an installed TaviApp.exe nothing changes.
void UpdateAgentFiles(const qor::String& directory, FileChanges& changes);

// Deletes the agent files of both Program Files trees.
void RemoveAgentFiles(FileChanges& changes);
