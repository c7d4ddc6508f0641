#pragma once

#include "String.h"

// Starts a command line as a child process and waits for it. Returns what GetExitCodeProcess
// returned (non-zero on success), or 2 when the process could not be created; `exitCode` is
// written only when the child ran.
int RunAndWait(const qor::String& commandLine, int& exitCode);

// The steps around the installer; `directory` is the launcher's folder (no trailing backslash).
// The cleanup tool needs administrator rights: when Windows refuses to start it for want of
// them, it is started again through the elevation prompt, unless `silent` forbids any prompt;
// then the failure is logged.
// In a `preview` the cleanup tool is started with "/preview", so that it changes nothing either,
// and the runtime package is not started: the line it would be started with is logged, or that
// it would be skipped.
void RunCleanupTool(const qor::String& directory, bool silent, bool preview);
void InstallRuntimePrerequisite(const qor::String& directory, bool preview);
