/*
 * Starts a command line as a child process, blocks until it ends and reports the outcome in a
 * ChildRun, after giving an optional hook the chance to refuse the start.
 */
#include "ChildStart.h"

#include "ProcessHandles.h"

namespace {

StartRefusal g_startRefusal = nullptr;

} // namespace

void SetStartRefusalForTests(StartRefusal refusal) { g_startRefusal = refusal; }

ChildRun StartAndWait(qor::String commandLine) {
    ChildRun run = {false, 0, FALSE, 0};
    if (g_startRefusal) {
        run.startError = g_startRefusal(commandLine.Text());
        if (run.startError != 0)
            return run;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ProcessHandles child;
    // CreateProcessW may write into the command line, so it gets this function's own copy, with
    // room for the terminator.
    wchar_t* writable = commandLine.GetBuffer(commandLine.Length() + 1);
    if (!CreateProcessW(nullptr, writable, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, child.Get())) {
        run.startError = GetLastError();
        return run;
    }
    run.started = true;
    WaitForSingleObject(child.Process(), INFINITE);
    // If this call fails, exitCode stays 0, which only gotExitCode tells from success.
    run.gotExitCode = GetExitCodeProcess(child.Process(), &run.exitCode);
    return run;
}
