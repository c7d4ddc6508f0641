#pragma once

#include "String.h"

// Switches of the launcher's command line, as bits of the switch set.
enum LauncherSwitch {
    kSwitchX = 0x01,     // "/x": remove instead of install
    kSwitchS = 0x02,     // "/s": silent (the launcher has no dialog to hide)
    kSwitchHelp = 0x08,  // "/?": show the help box
    kSwitchFW = 0x10,    // "/FW": refresh or remove the agent files
    kSwitchAPP = 0x20,   // "/APP", "/APP32", "/APP64": clean up, prerequisites, installer
    kSwitchPreview = 0x40,  // "/preview": decide everything, log what would change, change nothing
};

// Reads the launcher's command line into the switch set and builds the Windows Installer
// command for the package, for example: msiexec /I "x64\Orvane(R) Tavi.msi" /qn
int BuildInstallerCommand(const wchar_t* commandLine, qor::String& command, const wchar_t* packageName);

// The switch set of a command line, read as BuildInstallerCommand reads it, without asking the
// system anything: for what has to be known before the installer command is built.
int LauncherSwitches(const wchar_t* commandLine);

// Length of a "/v" token whose value opens with a double quote: up to the end of the first
// word that ends with a quote, or to the end of the text.
int QuotedTokenLength(const wchar_t* text);

// Turns a "/v" token into the text handed to the installer; an unclosed quote gives nothing.
void UnquoteParameter(qor::String& token);
