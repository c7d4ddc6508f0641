// Hostile pipe clients against a running log server, alongside the kit's own loggers.
//   pipe_client_fuzz <seed> <rounds> [<seconds>]
// Each round starts the server in this process (as the launcher does), runs the round's plan
// drawn from the seed (hostile connections with random bytes, partial messages, connections
// that go mid-message or sit, a flood of connections at once, well-behaved clients), starts one
// more well-behaved client at the end, stops the server and checks its file line by line.
// Rounds stop early once <seconds> have passed. Exit code 0 when no round found a fault.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "ExpectedLines.h"
#include "GoodClients.h"
#include "HostileClients.h"
#include "LogPipe.h"
#include "Quillmark.h"
#include "RoundPlan.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

using namespace pipefuzz;

namespace {

const wchar_t kServerStem[] = L"PipeFuzz";
const wchar_t kServerFiles[] = L"PipeFuzz.*.txt";
// Files a round may leave: the server's, a well-behaved client's own when it missed the pipe,
// and the default-stem file of a logger made after the stop.
const wchar_t* const kRoundFiles[] = {kServerFiles, L"Sweeper.*.txt", L"TaviLog.*.txt"};
const wchar_t kLateLoggerFiles[] = L"TaviLog.*.txt";
const DWORD kPipePatienceMs = 10000;
const DWORD kLinesPatienceMs = 120000;
const DWORD kPollMs = 100;
const size_t kShownFaults = 20;

struct Totals {
    unsigned int rounds = 0;
    size_t connections = 0;
    size_t messages = 0;
    size_t dropped = 0;
    unsigned long long bytes = 0;
    size_t floodMax = 0;
    size_t goodLines = 0;
    size_t goodStarts = 0;
    size_t faults = 0;
};

void RemoveRoundFiles() {
    for (const wchar_t* pattern : kRoundFiles)
        testenv::RemoveLogs(pattern);
}

// The server's file; while it is not there yet (or, wrongly, there are several), none.
std::wstring ServerFile() {
    std::vector<std::wstring> paths = testenv::Logs(kServerFiles);
    return paths.size() == 1 ? paths[0] : std::wstring();
}

std::vector<std::string> ServerLines() {
    std::wstring path = ServerFile();
    return path.empty() ? std::vector<std::string>() : testenv::ReadLines(path);
}

// The lines owed to the file arrive some time after their writers are through.
void WaitForOwedLines(const ExpectedLines& expected) {
    testenv::WaitUntil([&] { return expected.Check(ServerLines(), false).missing == 0; }, kLinesPatienceMs, kPollMs);
}

// Keeps the file of a round that found faults, for the report.
std::wstring KeepFile(unsigned int seed, unsigned int round) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    std::wstring kept = std::wstring(folder) + L"pipefuzz-" + std::to_wstring(seed) + L"-" +
                        std::to_wstring(round) + L".txt";
    MoveFileExW(ServerFile().c_str(), kept.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
    return kept;
}

std::vector<std::string> RunRound(unsigned int seed, unsigned int round, Totals& totals) {
    RoundPlan plan = MakeRoundPlan(seed, round);
    RemoveRoundFiles();
    StartLogger(kServerStem, 1);
    std::vector<std::string> faults;
    if (!testenv::WaitForPipe(kPipePatienceMs))
        faults.push_back("the server's pipe did not appear");

    ExpectedLines expected;
    GoodClients good(expected);
    HostileClients hostile(plan, expected);
    for (size_t i = 0; i < plan.goodLines.size(); ++i)
        good.Start(static_cast<int>(i) + 1, plan.goodLines[i]);
    hostile.Start();
    hostile.WaitForScripts();
    good.WaitAll();
    // Whatever came before, a client that comes now gets through.
    int last = static_cast<int>(plan.goodLines.size()) + 1;
    good.Run(last, plan.goodLines[0]);
    if (!plan.sittersThroughStop)
        hostile.ReleaseSitters();
    WaitForOwedLines(expected);
    hostile.StartThroughStop();
    StopLogger();
    hostile.ReleaseSitters();
    hostile.FinishThroughStop();

    ExpectedLines::Result result = expected.Check(ServerLines(), true);
    for (const std::vector<std::string>& more : {hostile.Faults(), good.Faults(), result.faults})
        faults.insert(faults.end(), more.begin(), more.end());
    if (!testenv::Logs(kLateLoggerFiles).empty())
        faults.push_back("a line was logged after the stop, into a new logger's file");

    HostileFigures figures = hostile.Figures();
    printf("round %u: %zu hostile connections (flood %zu, %zu refused), %zu messages whole, %zu dropped mid-way, "
           "%zu cut by the stop, %llu bytes; %zu well-behaved clients (%zu starts), %zu of their lines; %zu faults\n",
           round, figures.connections, plan.flood, figures.refused, figures.messagesWhole, figures.messagesDropped,
           figures.throughStop, figures.bytes, plan.goodLines.size() + 1, good.Attempts(), result.goodLines,
           faults.size());
    if (!faults.empty())
        printf("  the round's file is kept as %s\n", testenv::Narrow(KeepFile(seed, round)).c_str());
    RemoveRoundFiles();

    ++totals.rounds;
    totals.connections += figures.connections;
    totals.messages += figures.messagesWhole + figures.messagesDropped + figures.throughStop;
    totals.dropped += figures.messagesDropped + figures.throughStop;
    totals.bytes += figures.bytes;
    totals.floodMax = plan.flood > totals.floodMax ? plan.flood : totals.floodMax;
    totals.goodLines += result.goodLines;
    totals.goodStarts += good.Attempts();
    totals.faults += faults.size();
    return faults;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: pipe_client_fuzz <seed> <rounds> [<seconds>]\n");
        return 2;
    }
    unsigned int seed = static_cast<unsigned int>(strtoul(argv[1], nullptr, 10));
    unsigned int rounds = static_cast<unsigned int>(strtoul(argv[2], nullptr, 10));
    DWORD budgetMs = argc > 3 ? static_cast<DWORD>(strtoul(argv[3], nullptr, 10)) * 1000 : 0;
    setvbuf(stdout, nullptr, _IONBF, 0);

    DWORD start = GetTickCount();
    Totals totals;
    for (unsigned int round = 0; round < rounds; ++round) {
        if (budgetMs && GetTickCount() - start >= budgetMs)
            break;
        std::vector<std::string> faults = RunRound(seed, round, totals);
        for (size_t i = 0; i < faults.size() && i < kShownFaults; ++i)
            printf("  fault: %s\n", faults[i].c_str());
    }
    double seconds = (GetTickCount() - start) / 1000.0;
    printf("pipe_client_fuzz seed %u: %u rounds, %zu hostile connections (largest flood %zu), %zu hostile messages "
           "(%zu dropped mid-way or cut by the stop, %llu bytes), %zu well-behaved lines from %zu client starts, %zu faults, %.1f s\n",
           seed, totals.rounds, totals.connections, totals.floodMax, totals.messages, totals.dropped, totals.bytes,
           totals.goodLines, totals.goodStarts, totals.faults, seconds);
    return totals.faults == 0 ? 0 : 1;
}
