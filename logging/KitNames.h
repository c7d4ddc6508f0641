#pragma once

// Names that the kit's programs share with each other: each is written once, in KitNames.cpp.

// The standard name of the log server's pipe; LogPipeName makes a run's own name from it.
extern const wchar_t kLogPipeName[];

// The environment variable through which a log server hands its run part (see LogPipeName) to
// the loggers of its process and of the programs it starts.
extern const wchar_t kLogPipeRunVariable[];
// The cleanup tool's argument that hands it the run part where the environment does not reach
// (an elevated start): the argument, then the run part.
extern const wchar_t kLogRunArgument[];
// The word that asks for a preview: the launcher's switch, and the argument with which the
// launcher starts the cleanup tool in a preview.
extern const wchar_t kPreviewArgument[];

// The product's configuration key below HKEY_CURRENT_USER: the logger reads its level there, the
// log server whether it is enabled, and the cleanup tool dumps it into its log.
extern const wchar_t kUserConfigurationKey[];

// The product's configuration key below HKEY_LOCAL_MACHINE, which the cleanup tool dumps too.
extern const wchar_t kMachineConfigurationKey[];
