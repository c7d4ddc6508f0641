#pragma once

#include "String.h"

// Steps around the installer: the cleanup tool, the runtime package, the agent files.
void RunCleanupTool(const qor::String& directory);
void InstallRuntimePrerequisite(const qor::String& directory);
void UpdateAgentFiles(const qor::String& directory);
void RemoveAgentFiles();
