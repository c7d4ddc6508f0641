/*
 * Runs log clients as child processes and starts each one again for as long as its exit code says
 * it found no pipe. Start gives a client a thread of its own, while Run can also be called
 * directly, and either way the client's lines become owed only after exit code 0. The threads
 * share the attempt count and the fault list under one lock. Faults and Attempts read them without
 * it, so call those after WaitAll.
 */
#include "GoodClients.h"

#include "ChildProcess.h"
#include "LogPipe.h"
#include "Paths.h"

namespace pipefuzz {

namespace {

const wchar_t kClientProgram[] = L"logserver_client.exe";
const DWORD kNoPipe = 3;  // the client's exit code when its logger found no pipe
const int kMaxAttempts = 200;
const DWORD kBusyWaitMs = 1000;
const DWORD kClientPatienceMs = 300000;

} // namespace

GoodClients::GoodClients(ExpectedLines& expected) : expected_(expected), attempts_(0) {}

GoodClients::~GoodClients() { WaitAll(); }

void GoodClients::Start(int client, int lines) {
    threads_.emplace_back([this, client, lines] { Run(client, lines); });
}

void GoodClients::WaitAll() {
    for (std::thread& thread : threads_)
        thread.join();
    // A thread can be joined only once, so emptying the list lets the destructor call WaitAll
    // again.
    threads_.clear();
}

bool GoodClients::Run(int client, int lines) {
    std::wstring program = testenv::ProgramFolder() + L"\\" + kClientProgram;
    std::wstring arguments = L"log " + std::to_wstring(client) + L" " + std::to_wstring(lines);
    // Starting from kNoPipe lets the first attempt run. If all 200 attempts end that way, the code
    // is still 3 below and becomes a fault.
    DWORD code = kNoPipe;
    for (int attempt = 0; attempt < kMaxAttempts && code == kNoPipe; ++attempt) {
        testenv::ChildOptions options;
        options.timeoutMs = kClientPatienceMs;
        testenv::ChildResult result = testenv::RunChild(program, arguments, options);
        {
            std::lock_guard<std::mutex> hold(lock_);
            ++attempts_;
        }
        if (!result.started || result.timedOut) {
            std::lock_guard<std::mutex> hold(lock_);
            faults_.push_back("well-behaved client " + std::to_string(client) +
                              (result.started ? " did not end" : " could not be started"));
            return false;
        }
        code = result.exitCode;
        if (code == kNoPipe)  // every instance was busy: the flood holds them; try again
            WaitNamedPipeW(testenv::kPipeName, kBusyWaitMs);
    }
    if (code != 0) {
        std::lock_guard<std::mutex> hold(lock_);
        faults_.push_back("well-behaved client " + std::to_string(client) + " never got through (exit code " +
                          std::to_string(code) + ")");
        return false;
    }
    expected_.ExpectGoodClient(client, lines);
    return true;
}

} // namespace pipefuzz
