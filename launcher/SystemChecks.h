#pragma once

// On a terminal server, switches the server into install mode ("change user /INSTALL").
void EnterTerminalInstallMode();

// Is the terminal-server suite present?
bool HasTerminalSuite();

// Is `suite` one of the entries of the "ProductSuite" list of the machine's product options?
bool ProductSuiteContains(const char* suite);
