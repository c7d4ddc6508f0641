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

// The installer's own log. Unless the deployer's "/v" parameters hold a logging option of the
// installer, the launcher asks for a verbose log beside the unified log. Returns the path of the
// installer log of the run: the added one, the deployer's own as given (without its quotes), or
// empty when there is none (no unified log, or a logging option without a path).
qor::String AddInstallerLogOption(const wchar_t* commandLine, const wchar_t* unifiedLog, qor::String& command);

// The path of the installer log that goes with a unified log: its ".txt" replaced by
// ".msi.log" ("X.20270103.091502.txt" gives "X.20270103.091502.msi.log"), or ".msi.log" added.
qor::String InstallerLogPathFor(const wchar_t* unifiedLog);

// Whether the installer parameters hold a logging option (a word that begins with "/l" or
// "-l", any case); `path` receives the word after it, without enclosing quotes, or empty, and
// `option` the option itself.
bool FindLoggingOption(const wchar_t* parameters, qor::String& path, qor::String& option);

// Whether the deployer's own logging option asks the installer to add to an existing log (a "+"
// among its letters, as in "/l*v+"): what the file held before the run is then an older run's.
bool InstallerLogIsAppended(const wchar_t* commandLine);
