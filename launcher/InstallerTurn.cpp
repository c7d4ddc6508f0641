#include "InstallerTurn.h"

#include "InstallerWait.h"

namespace {

const wchar_t kStillBusyLine[] = L"Windows Installer: still busy after %d s - the installer runs anyway";

} // namespace

void AwaitInstallerTurn(bool preview) {
    if (preview)
        qor::PreviewInstallerWait();
    else
        qor::WaitUntilInstallerFree(kStillBusyLine);
}
