#include "Prerequisites.h"

// The cleanup tool, the runtime package and the agent files join the run later; until then
// these steps do nothing.
void RunCleanupTool(const qor::String&) {}
void InstallRuntimePrerequisite(const qor::String&) {}
void UpdateAgentFiles(const qor::String&) {}
void RemoveAgentFiles() {}
