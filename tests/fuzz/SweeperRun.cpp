#include "SweeperRun.h"

#include <map>

#include "Owners.h"
#include "ProcessStart.h"
#include "TestEnvironment.h"

namespace {

const wchar_t kLogPattern[] = L"Sweeper.*.txt";
const char kCleanupEnd[] = "<<[TaviSmartCleanUp()]";

// The tool's log files now, with their sizes.
std::map<std::wstring, unsigned long long> LogSizes() {
    std::map<std::wstring, unsigned long long> sizes;
    for (const std::wstring& path : testenv::Logs(kLogPattern))
        sizes[path] = testenv::FileSize(path);
    return sizes;
}

} // namespace

SweeperOutcome RunSweeper(const std::wstring& program, DWORD timeoutMs) {
    SweeperOutcome outcome;
    const std::map<std::wstring, unsigned long long> before = LogSizes();

    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!testenv::StartProcess(program.c_str(), &commandLine[0], FALSE, 0, nullptr, &startup, &process)) {
        outcome.startError = GetLastError();
        return outcome;
    }
    testenv::HandleOwner processHandle(process.hProcess);
    testenv::HandleOwner threadHandle(process.hThread);
    outcome.started = true;
    if (WaitForSingleObject(processHandle.Get(), timeoutMs) != WAIT_OBJECT_0) {
        outcome.timedOut = true;
        TerminateProcess(processHandle.Get(), 1);
        WaitForSingleObject(processHandle.Get(), INFINITE);
    }
    GetExitCodeProcess(processHandle.Get(), &outcome.exitCode);

    for (const auto& file : LogSizes()) {
        auto old = before.find(file.first);
        unsigned long long from = old == before.end() ? 0 : old->second;
        if (file.second > from && testenv::ReadFileFrom(file.first, from).find(kCleanupEnd) != std::string::npos)
            outcome.finished = true;
        if (old == before.end())
            DeleteFileW(file.first.c_str());
    }
    return outcome;
}
