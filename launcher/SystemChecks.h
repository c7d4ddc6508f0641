#pragma once

// On a terminal server, switches the server into install mode ("change user /INSTALL").
void EnterTerminalInstallMode();
// The same for a preview: logs the command a terminal server would be given, runs nothing.
void PreviewTerminalInstallMode();

// Is the operating system 64-bit? Asked of WMI at the first call only: the answer cannot change
// while the launcher runs, and each question costs a WMI connection (a large part of the
// launcher's own time under Wine). The installer command, the cleanup tool and the runtime
// package are all chosen by it.
bool OsIs64Bit();

// Is the terminal-server suite present?
bool HasTerminalSuite();

// For test programs that link the launcher's code: a hook asked instead of the system whether
// the terminal-server suite is present, since no test machine under Wine ever reports it.
// Nothing in the shipped launcher sets it.
typedef bool (*TerminalSuiteProbe)();
void SetTerminalSuiteProbeForTests(TerminalSuiteProbe probe);

// Is `suite` one of the entries of the "ProductSuite" list of the machine's product options?
bool ProductSuiteContains(const char* suite);
