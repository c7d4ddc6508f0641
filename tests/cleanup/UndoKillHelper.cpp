// Runs the smart cleanup and ends this process the moment the chosen batch of deletions is in the
// undo file and before it is deleted, as a kill would: "undo_kill_helper <batch>". Prints the
// undo file's path first.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "SmartCleanup.h"
#include "TaviCleanUp.h"
#include "UndoFile.h"
#include "UndoRecorder.h"

namespace {

const UINT kKilledExitCode = 0x4B1D;
int g_lastBatch = 0;

void EndAtChosenBatch(int batch) {
    if (batch == g_lastBatch)
        TerminateProcess(GetCurrentProcess(), kKilledExitCode);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    g_lastBatch = argc > 1 ? _wtoi(argv[1]) : 1;
    wprintf(L"%ls\n", qor::UndoFile::PathOfThisRun().c_str());
    fflush(stdout);
    qor::UndoRecorder::SetBatchObserver(EndAtChosenBatch);
    qor::TaviCleanUp cleanUp;
    qor::TaviSmartCleanUp(cleanUp);
    return 0;
}
