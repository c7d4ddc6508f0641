// Log server benchmark: K client processes write M lines each, as fast as they can, into the
// running log server, and then the same traffic goes through a bare pipe-to-file relay; it
// prints lines per second of both, their ratio and the lines lost. Then it prints the memory
// of this process, which hosts the server, with N clients connected at once.
//
//   logserver_bench.exe [K=8] [M=5000] [N=64] [rounds=5] [shortest=60] [longest=220]
//
// Server and relay take turns for the given number of rounds, each leading in every other round,
// and the medians are compared, so that other load on the machine touches both alike. The default line lengths are those of the
// kit's own lines (time stamp, thread, text, tags).
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BareRelay.h"
#include "BenchClients.h"
#include "ClientLines.h"
#include "Figures.h"
#include "Files.h"
#include "LogPipe.h"
#include "Paths.h"
#include "Quillmark.h"
#include "WaitUntil.h"

namespace {

const wchar_t kRelayPipe[] = L"\\\\.\\pipe\\QuillmarkBenchRelay";
const wchar_t kServerStem[] = L"QuillmarkBench";
const wchar_t kMemoryStem[] = L"QuillmarkBenchMemory";
const wchar_t kRelayFile[] = L"QuillmarkBenchRelay.txt";
// The line expected in the log for each client that disconnects; MeasureServer adds its length to
// the bytes it waits for.
const char kClientGone[] = "LogServer: Failed to read client pipe - errCode = 0x6d";
const DWORD kPatienceMs = 600000;
const DWORD kStallMs = 5000;  // no growth for this long: the rest is not coming
const DWORD kPipePatienceMs = 30000;
const DWORD kPipeLookMs = 100;
const DWORD kHeldLookMs = 200;

struct Settings {
    int clients = 8;
    int lines = 5000;
    int connected = 64;
    int rounds = 5;
    clientlines::Shape shape = {60, 220};
};

struct Outcome {
    double seconds = 0;
    long long delivered = 0;
    bool clientsOk = false;
};

std::wstring LogPath(const wchar_t* name) { return testenv::LocalAppData() + L"\\" + name; }

std::vector<std::wstring> FilesOfStem(const std::wstring& stem) { return testenv::Logs(stem + L".*.txt"); }

void RemoveFilesOfStem(const std::wstring& stem) { testenv::RemoveLogs(stem + L".*.txt"); }

LONGLONG FileSize(const std::wstring& path) { return static_cast<LONGLONG>(testenv::FileSize(path)); }

// WaitNamedPipeW fails at once while no such pipe exists, whatever its timeout, so it is called
// repeatedly until the pipe appears.
bool WaitForPipe(const wchar_t* name) {
    return testenv::WaitUntil([&] { return WaitNamedPipeW(name, kPipeLookMs) != FALSE; }, kPipePatienceMs);
}

// Seconds from an arbitrary origin; only differences between two calls mean anything.
double Now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Builds every line again to add up its length, plus 2 for CR LF. Clients are numbered from 1 and
// lines from 0, here and in CountDelivered.
LONGLONG ClientBytes(const Settings& settings) {
    LONGLONG bytes = 0;
    for (int client = 1; client <= settings.clients; ++client)
        for (int index = 0; index < settings.lines; ++index)
            bytes += static_cast<LONGLONG>(clientlines::Line(client, index, settings.shape).size()) + 2;
    return bytes;
}

// Each client line that arrived whole, counted once.
long long CountDelivered(const std::string& text, const Settings& settings) {
    // One row more than there are clients, so that the client number indexes directly; row 0 stays
    // unused.
    std::vector<std::vector<bool>> seen(settings.clients + 1, std::vector<bool>(settings.lines, false));
    long long delivered = 0;
    size_t start = 0;
    // Text after the last CR LF is an unfinished line and is not counted.
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        std::string line = text.substr(start, end - start);
        start = end + 2;
        int client = 0, index = 0;
        // The range checks must come before the look into seen, since the numbers were parsed from
        // the file and may lie outside the table.
        if (!clientlines::Parse(line, client, index) || client < 1 || client > settings.clients || index < 0 ||
            index >= settings.lines || seen[client][index])
            continue;
        // The numbers alone do not prove a whole line, so the text is compared with the line built
        // again. A damaged line is not marked as seen, and an intact copy further on still counts.
        if (line == clientlines::Line(client, index, settings.shape)) {
            seen[client][index] = true;
            ++delivered;
        }
    }
    return delivered;
}

// Waits until the file holds `expected` bytes or stops growing; the time of its last growth.
double WaitForBytes(const std::wstring& path, LONGLONG expected) {
    LONGLONG last = FileSize(path);
    // Stays the result if the file is already complete at the first look.
    double lastGrowth = Now();
    for (;;) {
        LONGLONG size = FileSize(path);
        if (size != last) {
            last = size;
            lastGrowth = Now();
        }
        // Returning the last growth keeps the stall wait out of the timing: if the file last grew
        // at 2.0 s and then stalls, the loop ends at about 7.0 s but returns 2.0.
        if (size >= expected || (Now() - lastGrowth) * 1000 > kStallMs)
            return lastGrowth;
        Sleep(1);
    }
}

std::wstring RawArguments(const wchar_t* pipe, int client, const Settings& settings, const std::wstring& gate) {
    wchar_t arguments[512];
    // The clients get their arguments by position, so the order matters: pipe, client number, line
    // count, shortest, longest, gate name.
    _snwprintf_s(arguments, 512, _TRUNCATE, L"raw %s %d %d %u %u %s", pipe, client, settings.lines,
                 static_cast<unsigned>(settings.shape.shortest), static_cast<unsigned>(settings.shape.longest),
                 gate.c_str());
    return arguments;
}

// Starts the clients, lets them go at once and times until the file holds all they wrote.
Outcome RunTraffic(const wchar_t* pipe, const std::wstring& path, LONGLONG expectedBytes, const Settings& settings) {
    Outcome outcome;
    // The comparison is of addresses, not text. It works because MeasureServer passes
    // testenv::kPipeName itself; a copy of the name would select "Relay".
    StartingGate gate(std::wstring(L"QuillmarkBenchGo") + (pipe == testenv::kPipeName ? L"Server" : L"Relay"),
                      settings.clients);
    // Declared after the gate and so destroyed before it: on an early return the clients still
    // waiting are killed first, then the gate's handles are closed.
    BenchClients clients;
    for (int client = 1; client <= settings.clients; ++client)
        clients.Start(RawArguments(pipe, client, settings, gate.Name()));
    // On failure the outcome keeps 0 seconds and clientsOk false, which gives a rate of 0.
    if (!gate.WaitUntilAllReady(settings.clients, kPatienceMs)) {
        printf("  clients did not connect\n");
        return outcome;
    }
    // The clock starts once all clients are connected, so process start and connecting are not
    // timed, and before the gate opens, so no write precedes it.
    double start = Now();
    gate.Open();
    double end = WaitForBytes(path, expectedBytes);
    outcome.seconds = end - start;
    // Waiting for the processes to exit comes after the end time is taken and does not affect the
    // rate.
    outcome.clientsOk = clients.WaitAll(kPatienceMs) == static_cast<size_t>(settings.clients);
    return outcome;
}

Outcome MeasureServer(const Settings& settings) {
    // Old logs must go first, because the run's file is recognised by being the only one of its
    // stem.
    RemoveFilesOfStem(kServerStem);
    StartLogger(kServerStem, 1);
    Outcome outcome;
    std::vector<std::wstring> files = FilesOfStem(kServerStem);
    if (WaitForPipe(testenv::kPipeName) && files.size() == 1) {
        // The file already holds the server's own first output, so its present size is the base.
        // The closing lines count too: sizeof includes the terminating null, so one more byte
        // makes room for CR LF. That is 54 characters + 2 = 56 bytes per client, or 448 for 8
        // clients.
        LONGLONG expected = FileSize(files[0]) + ClientBytes(settings) +
                            static_cast<LONGLONG>(settings.clients) * static_cast<LONGLONG>(sizeof kClientGone + 1);
        outcome = RunTraffic(testenv::kPipeName, files[0], expected, settings);
    }
    // The server is stopped before the count, so the file is read only after the run is over.
    StopLogger();
    if (files.size() == 1)
        outcome.delivered = CountDelivered(testenv::ReadFile(files[0]), settings);
    RemoveFilesOfStem(kServerStem);
    return outcome;
}

Outcome MeasureRelay(const Settings& settings) {
    std::wstring path = LogPath(kRelayFile);
    Outcome outcome;
    {
        // The inner block ends the relay before the file is read: its destructor waits for the
        // threads and closes the file.
        BareRelay relay(kRelayPipe, path);
        if (relay.Start() && WaitForPipe(kRelayPipe))
            outcome = RunTraffic(kRelayPipe, path, ClientBytes(settings), settings);
    }
    outcome.delivered = CountDelivered(testenv::ReadFile(path), settings);
    DeleteFileW(path.c_str());
    return outcome;
}

void PrintOutcome(const char* what, const Outcome& outcome, const Settings& settings) {
    // Widened before multiplying, so large settings do not overflow int. With 8 x 5000 = 40000
    // lines and 39997 delivered, 3 are lost; the result cannot go negative, as CountDelivered
    // counts each line at most once.
    long long total = static_cast<long long>(settings.clients) * settings.lines;
    double rate = outcome.seconds > 0 ? static_cast<double>(outcome.delivered) / outcome.seconds : 0;
    printf("%-12s %lld lines in %.3f s = %.0f lines/s, lost %lld%s\n", what, outcome.delivered, outcome.seconds,
           rate, total - outcome.delivered, outcome.clientsOk ? "" : " (a client failed)");
}

// An outcome without a measured time rates 0 instead of dividing by zero.
double Rate(const Outcome& outcome) {
    return outcome.seconds > 0 ? static_cast<double>(outcome.delivered) / outcome.seconds : 0;
}

DWORD ThreadCount() {
    DWORD count = 0;
    // A thread snapshot covers the whole system whatever process id is passed, so the loop below
    // filters by owner.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    THREADENTRY32 entry = {};
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

void PrintMemory(const char* when) {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    // The call is declared for the shorter structure; the size passed tells it that the extended
    // one, with PrivateUsage, is to be filled.
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    char privateBytes[32] = "n/a";  // Wine does not count them
    if (counters.PrivateUsage)
        _snprintf_s(privateBytes, sizeof privateBytes, _TRUNCATE, "%.1f MB", counters.PrivateUsage / 1048576.0);
    printf("  %-34s working set %6.1f MB, private bytes %s, threads %lu\n", when,
           counters.WorkingSetSize / 1048576.0, privateBytes, ThreadCount());
}

size_t CountHeldClients(const std::wstring& path, int clients) {
    std::string text = testenv::ReadFile(path);
    size_t count = 0;
    for (int client = 1; client <= clients; ++client)
        count += text.find(clientlines::Line(client, 0, {24, 60}) + "\r\n") != std::string::npos ? 1 : 0;
    return count;
}

// Connects `connected` quiet clients, prints the memory once all of them are in, lets them go.
void HoldClients(const wchar_t* pipe, const std::wstring& path, int connected, const char* who) {
    const wchar_t kQuit[] = L"QuillmarkBenchQuit";
    // Manual reset, so a single SetEvent releases all the clients.
    HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, kQuit);
    {
        // The block makes sure that the clients have ended or been killed before the event is
        // closed.
        BenchClients clients;
        for (int client = 1; client <= connected; ++client)
            clients.Start(L"hold " + std::wstring(pipe) + L" " + std::to_wstring(client) + L" " + kQuit);
        size_t held = 0;
        // Keeps the latest count in held, so that after a timeout the label shows how many clients
        // really got in rather than how many were asked for.
        auto allHeld = [&] { return (held = CountHeldClients(path, connected)) >= static_cast<size_t>(connected); };
        testenv::WaitUntil(allHeld, kPatienceMs, kHeldLookMs);
        char label[64];
        _snprintf_s(label, sizeof label, _TRUNCATE, "%s, %u clients connected", who, static_cast<unsigned>(held));
        PrintMemory(label);
        // Only after the memory is printed, since the clients have to stay connected while it is
        // measured.
        SetEvent(quit);
        clients.WaitAll(kPatienceMs);
    }
    CloseHandle(quit);
}

// The server's memory with many clients, and the bare relay's for the cost of the threads alone.
void MeasureMemory(int connected) {
    printf("memory of this process:\n");
    RemoveFilesOfStem(kMemoryStem);
    PrintMemory("before StartLogger");
    StartLogger(kMemoryStem, 1);
    std::vector<std::wstring> files = FilesOfStem(kMemoryStem);
    if (WaitForPipe(testenv::kPipeName) && files.size() == 1) {
        PrintMemory("log server, no client");
        HoldClients(testenv::kPipeName, files[0], connected, "log server");
    }
    // The server stops before the relay starts, so the relay's thread figures do not include the
    // server's threads.
    StopLogger();
    PrintMemory("after StopLogger");
    RemoveFilesOfStem(kMemoryStem);

    std::wstring path = LogPath(kRelayFile);
    {
        BareRelay relay(kRelayPipe, path);
        if (relay.Start() && WaitForPipe(kRelayPipe)) {
            PrintMemory("bare relay, no client");
            HoldClients(kRelayPipe, path, connected, "bare relay");
        }
    }
    DeleteFileW(path.c_str());
}

Settings ReadSettings() {
    Settings settings;
    int argc = 0;
    // main takes no arguments, so the wide command line is split here. Each value left out keeps
    // its default from Settings.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc > 1)
        settings.clients = _wtoi(argv[1]);
    // _wtoi gives 0 for text that is not a number, and main then rejects it for clients, lines and
    // rounds. For connected clients, 0 skips the memory part.
    if (argc > 2)
        settings.lines = _wtoi(argv[2]);
    if (argc > 3)
        settings.connected = _wtoi(argv[3]);
    if (argc > 4)
        settings.rounds = _wtoi(argv[4]);
    // A negative length turns into a huge size_t, which main's checks on the shape reject.
    if (argc > 5)
        settings.shape.shortest = static_cast<size_t>(_wtoi(argv[5]));
    if (argc > 6)
        settings.shape.longest = static_cast<size_t>(_wtoi(argv[6]));
    // CommandLineToArgvW returns the array and its strings as one block, so one LocalFree releases
    // them all.
    LocalFree(argv);
    return settings;
}

using bench::Median;

} // namespace

int main() {
    Settings settings = ReadSettings();
    // 2047 is also the most the relay reads in one message (kChunk in BareRelay.cpp); a longer
    // line would make its ReadFile fail and end that client's thread.
    if (settings.clients < 1 || settings.lines < 1 || settings.rounds < 1 ||
        settings.shape.longest < settings.shape.shortest || settings.shape.longest > 2047) {
        printf("usage: logserver_bench [clients] [lines per client] [connected clients] [rounds] [shortest] "
               "[longest<=2047]\n");
        return 2;
    }
    printf("%d clients x %d lines, line length %u..%u bytes, %d rounds\n", settings.clients, settings.lines,
           static_cast<unsigned>(settings.shape.shortest), static_cast<unsigned>(settings.shape.longest),
           settings.rounds);
    std::vector<double> serverRates, relayRates, ratios;
    long long total = static_cast<long long>(settings.clients) * settings.lines;
    long long serverLost = 0, relayLost = 0;
    for (int round = 1; round <= settings.rounds; ++round) {
        printf("round %d\n", round);
        Outcome server, relay;
        // With 5 rounds the server leads in rounds 1, 3 and 5, the relay in 2 and 4.
        if (round % 2 == 1)
            server = MeasureServer(settings);
        relay = MeasureRelay(settings);
        if (round % 2 == 0)
            server = MeasureServer(settings);
        PrintOutcome("  log server:", server, settings);
        PrintOutcome("  bare relay:", relay, settings);
        serverRates.push_back(Rate(server));
        relayRates.push_back(Rate(relay));
        // Compares two runs made back to back: 90000 against 75000 lines/s gives 1.20. A relay
        // rate of 0 is entered as ratio 0.
        ratios.push_back(Rate(relay) > 0 ? Rate(server) / Rate(relay) : 0);
        printf("  ratio server/relay %.2f\n", ratios.back());
        serverLost += total - server.delivered;
        relayLost += total - relay.delivered;
    }
    double server = Median(serverRates), relay = Median(relayRates);
    printf("median lines/s: log server %.0f, bare relay %.0f; lines lost: log server %lld, bare relay %lld\n", server,
           relay, serverLost, relayLost);
    // The two ratios can differ. With server rates 10, 20, 30 and relay rates 10, 10, 30, the
    // medians give 20 / 10 = 2.00, while the rounds' ratios 1, 2, 1 have the median 1.00.
    printf("ratio of the medians server/relay: %.2f; median of the rounds' ratios %.2f (min-max %.2f-%.2f) "
           "(goal at 8 clients: at least 1.05, 0 lines lost)\n",
           relay > 0 ? server / relay : 0, Median(ratios), bench::Min(ratios), bench::Max(ratios));
    if (settings.connected > 0)
        MeasureMemory(settings.connected);
    // The exit code does not reflect the result: lost lines or a missed goal show only in the
    // printed figures.
    return 0;
}
