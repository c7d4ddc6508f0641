#pragma once

// Right before the launcher starts the installer: waits while the Windows Installer runs another
// installation, at most 600 s. When it is still busy then, the installer is started anyway and
// answers for itself (1618, another installation in progress), and that becomes the launcher's
// exit code. A preview waits for nothing and only says whether it would wait.
void AwaitInstallerTurn(bool preview);
