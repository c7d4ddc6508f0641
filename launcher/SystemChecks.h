#pragma once

// On a terminal server, switches the server into install mode ("change user /INSTALL").
void EnterTerminalInstallMode();
