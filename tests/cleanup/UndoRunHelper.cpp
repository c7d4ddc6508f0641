// Runs a cleanup in a process of its own, so that each run has its own undo file, as the tool
// has: "undo_run_helper <deletion number> [folders]". It runs the smart cleanup (with "folders",
// the removal of every product folder first) and ends its own process just before the chosen
// deletion, as a kill would; 0 runs to the end.
#include <windows.h>

#include <stdlib.h>
#include <wchar.h>

#include "ProductFolders.h"
#include "SmartCleanup.h"
#include "TaviCleanUp.h"
#include "UndoRecorder.h"

namespace {

const UINT kKilledExitCode = 0x4B1D;
const wchar_t kFoldersArgument[] = L"folders";
int g_stopAt = 0;

void EndBeforeChosenDeletion(int deletion) {
    if (deletion == g_stopAt)
        TerminateProcess(GetCurrentProcess(), kKilledExitCode);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    g_stopAt = argc > 1 ? _wtoi(argv[1]) : 0;
    qor::UndoRecorder::SetDeletionObserver(EndBeforeChosenDeletion);
    if (argc > 2 && wcscmp(argv[2], kFoldersArgument) == 0)
        qor::RemoveProductFolders(false);
    qor::TaviCleanUp cleanUp;
    qor::TaviSmartCleanUp(cleanUp);
    return 0;
}
