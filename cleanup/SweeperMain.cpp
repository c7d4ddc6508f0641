#include <windows.h>

#include <wchar.h>

#include "DllSearch.h"
#include "InstallerWait.h"
#include "KitNames.h"
#include "LogFile.h"
#include "LogPipeName.h"
#include "Preview.h"
#include "ProductFolders.h"
#include "RegistryDump.h"
#include "SmartCleanup.h"
#include "String.h"
#include "TaviCleanUp.h"
#include "Wmi.h"

namespace {

// Any argument text holding these letters in a row, in any case, asks for the full removal.
const wchar_t kRemoveAllArgument[] = L"all";
const wchar_t kArgumentSeparators[] = L" \t";
const wchar_t kStillBusyLine[] = L"Windows Installer: still busy after %d s - nothing is changed";
#if defined(KIT_SWEEPER32)
const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kWrongBuildLine[] = L"OSx64 detected - RUN Sweeper64.exe";
#endif

// A launcher that had to start the tool elevated hands the run part of its log pipe's name on the
// command line, since the elevated tool does not inherit its environment. Only a well-formed run
// part is taken: it can name a pipe of this machine only.
void TakeHandedLogRun(const wchar_t* arguments) {
    const wchar_t* at = arguments ? wcsstr(arguments, kLogRunArgument) : nullptr;
    if (!at)
        return;
    at += wcslen(kLogRunArgument);
    size_t length = wcscspn(at, kArgumentSeparators);
    wchar_t runPart[LogPipeName::kRunPartCapacity];
    if (length >= LogPipeName::kRunPartCapacity || wcsncpy_s(runPart, at, length) != 0)
        return;
    if (LogPipeName::IsRunPart(runPart))
        LogPipeName::HandOver(runPart);
}

// The Windows Installer may be writing the very keys the cleanup edits, for another product or
// another copy of the kit: nothing is changed while it is busy. A preview only says so.
bool InstallerIsFree() {
    if (qor::Preview::IsOn()) {
        qor::PreviewInstallerWait();
        return true;
    }
    return qor::WaitUntilInstallerFree(kStillBusyLine);
}

void RunCleanup(const wchar_t* arguments) {
    qor::DumpRegistry(HKEY_CURRENT_USER, kUserConfigurationKey);
    qor::DumpRegistry(HKEY_LOCAL_MACHINE, kMachineConfigurationKey);
    if (!InstallerIsFree())
        return;
    qor::TaviCleanUp cleanUp;
    qor::String argumentText(arguments ? arguments : L"");
    if (argumentText.FindNoCase(kRemoveAllArgument, 0) >= 0)
        qor::RemoveProductFolders(false);
    qor::TaviSmartCleanUp(cleanUp);
}

// The same run, with nothing changed: it logs what it would do and lists in its preview file
// what it would delete.
void RunPreview(const wchar_t* arguments) {
    qor::Preview preview;
    RunCleanup(arguments);
    preview.LogSummary();
}

} // namespace

// The tool reports only through its log; its exit code carries nothing.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
    // Before anything can make a system DLL load a library by name: the tool runs elevated.
    qor::RestrictDllSearchToSystemFolder();
    TakeHandedLogRun(arguments);
#if defined(KIT_SWEEPER32)
    // On 64-bit Windows only the 64-bit build sees both registry views; the launcher picks it.
    if (qor::IsOs64Bit()) {
        CLOGFile::Get(kLoggerName)->LogW(kWrongBuildLine);
        return 0;
    }
#endif
    if (qor::AsksForPreview(arguments))
        RunPreview(arguments);
    else
        RunCleanup(arguments);
    return 0;
}
