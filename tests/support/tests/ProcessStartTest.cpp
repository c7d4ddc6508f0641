#include "ProcessStart.h"

#include <string>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ImportPatch.h"
#include "Paths.h"
#include "Text.h"

// Wine's ERROR_INTERNAL_ERROR cannot be had at will: the program's own CreateProcessW answers
// with it (or with another error) as often as a case asks, and then starts for real.

namespace {

typedef BOOL(WINAPI* CreateProcessFunction)(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                             DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);

CreateProcessFunction g_createProcess = nullptr;
int g_refusals = 0;  // refusals still to come
DWORD g_refusal = 0;
int g_calls = 0;

BOOL WINAPI RefusingCreateProcess(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES process,
                                  LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                                  LPCWSTR directory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION started) {
    ++g_calls;
    if (g_refusals > 0) {
        --g_refusals;
        SetLastError(g_refusal);
        return FALSE;
    }
    return g_createProcess(application, commandLine, process, thread, inherit, flags, environment, directory,
                           startup, started);
}

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(ProcessStart, RidesOutWinesInternalErrorAndNothingElse) {
    const std::wstring cmd = testenv::SystemProgram(L"cmd.exe");
    const int all = testenv::kProcessStartAttempts;
    struct Case {
        const char* what;
        DWORD refusal;
        int refusals;
        bool waited;  // through RunChild, else StartChild
        bool started;
        DWORD startError;
        int calls;
        int retryLines;  // "trying again"
        int lastLines;   // "giving up"
    } cases[] = {
        {"refused once", ERROR_INTERNAL_ERROR, 1, true, true, 0, 2, 1, 0},
        {"refused until the last attempt", ERROR_INTERNAL_ERROR, all - 1, true, true, 0, all, all - 1, 0},
        {"refused every time", ERROR_INTERNAL_ERROR, all + 10, true, false, ERROR_INTERNAL_ERROR, all, all - 1, 1},
        {"another error is the answer at once", ERROR_ACCESS_DENIED, all + 10, true, false, ERROR_ACCESS_DENIED, 1, 0,
         0},
        {"a start without waiting", ERROR_INTERNAL_ERROR, 2, false, true, 0, 3, 2, 0},
    };
    for (const Case& c : cases) {
        testenv::ImportPatch patch("kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(&RefusingCreateProcess));
        ASSERT_TRUE(patch.Patched());
        g_createProcess = reinterpret_cast<CreateProcessFunction>(patch.Original());
        g_refusal = c.refusal;
        g_refusals = c.refusals;
        g_calls = 0;

        testing::internal::CaptureStderr();
        bool started = false;
        DWORD startError = 0;
        DWORD exitCode = 0;
        if (c.waited) {
            testenv::ChildResult run = testenv::RunChild(cmd, L"/c exit 7");
            started = run.started;
            startError = run.startError;
            exitCode = run.exitCode;
        } else {
            HANDLE process = testenv::StartChild(cmd, L"/c exit 7");
            started = process != nullptr;
            if (process) {
                WaitForSingleObject(process, INFINITE);
                GetExitCodeProcess(process, &exitCode);
                CloseHandle(process);
            }
        }
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_EQ(started, c.started) << c.what;
        EXPECT_EQ(startError, c.startError) << c.what;
        EXPECT_EQ(exitCode, c.started ? 7u : 0u) << c.what;
        EXPECT_EQ(g_calls, c.calls) << c.what;
        // Each line names the program and the attempt.
        EXPECT_EQ(CountOf(said, "process start: " + testenv::Narrow(cmd) +
                                    " answered ERROR_INTERNAL_ERROR (1359) on attempt "),
                  c.retryLines + c.lastLines)
            << c.what << ": " << said;
        EXPECT_EQ(CountOf(said, "; trying again\n"), c.retryLines) << c.what << ": " << said;
        EXPECT_EQ(CountOf(said, "; giving up\n"), c.lastLines) << c.what << ": " << said;
        if (c.retryLines > 0) {
            EXPECT_NE(said.find("on attempt 1 of " + std::to_string(all) + "; trying again\n"), std::string::npos)
                << c.what << ": " << said;
        }
    }
}
