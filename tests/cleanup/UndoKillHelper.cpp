// Runs the smart cleanup and ends this process just before its chosen deletion, as a kill would:
// "undo_kill_helper <deletion number>". Prints the undo file's path first.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "SmartCleanup.h"
#include "TaviCleanUp.h"
#include "UndoFile.h"
#include "UndoRecorder.h"

namespace {

const UINT kKilledExitCode = 0x4B1D;
int g_stopAt = 0;

void EndBeforeChosenDeletion(int deletion) {
    if (deletion == g_stopAt)
        TerminateProcess(GetCurrentProcess(), kKilledExitCode);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    g_stopAt = argc > 1 ? _wtoi(argv[1]) : 1;
    wprintf(L"%ls\n", qor::UndoFile::PathOfThisRun().c_str());
    fflush(stdout);
    qor::UndoRecorder::SetDeletionObserver(EndBeforeChosenDeletion);
    qor::TaviCleanUp cleanUp;
    qor::TaviSmartCleanUp(cleanUp);
    return 0;
}
