#include <windows.h>

#include "KitNames.h"
#include "LogFile.h"
#include "ProductFolders.h"
#include "RegistryDump.h"
#include "SmartCleanup.h"
#include "String.h"
#include "TaviCleanUp.h"
#include "Wmi.h"

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
// Any argument text holding these letters in a row, in any case, asks for the full removal.
const wchar_t kRemoveAllArgument[] = L"all";
#if defined(KIT_SWEEPER32)
const wchar_t kWrongBuildLine[] = L"OSx64 detected - RUN Sweeper64.exe";
#endif

void RunCleanup(const wchar_t* arguments) {
    qor::DumpRegistry(HKEY_CURRENT_USER, kUserConfigurationKey);
    qor::DumpRegistry(HKEY_LOCAL_MACHINE, kMachineConfigurationKey);
    qor::TaviCleanUp cleanUp;
    qor::String argumentText(arguments ? arguments : L"");
    if (argumentText.FindNoCase(kRemoveAllArgument, 0) >= 0)
        qor::RemoveProductFolders(false);
    qor::TaviSmartCleanUp(cleanUp);
}

} // namespace

// The tool reports only through its log; its exit code carries nothing.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
#if defined(KIT_SWEEPER32)
    // On 64-bit Windows only the 64-bit build sees both registry views; the launcher picks it.
    if (qor::IsOs64Bit()) {
        CLOGFile::Get(kLoggerName)->LogW(kWrongBuildLine);
        return 0;
    }
#endif
    RunCleanup(arguments);
    return 0;
}
