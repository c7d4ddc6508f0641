// Time of the cleanup tool on a registry of realistic size. Run it under Wine in a throwaway prefix:
//   KIT_WINEPREFIX=/tmp/bench-prefix kit-wine.sh --init
//   KIT_WINEPREFIX=/tmp/bench-prefix kit-wine.sh bin/cleanup_bench.exe [rounds, default 5] [previews | first]
// ("previews": the preview figure alone; "first": the first runs' figure alone)
// The tool's time is that of its whole process, start-up included. Two figures:
// - First runs: the registry holds 10,000 component values and three registrations of products
//   not in use, which a first run deletes. The shipped tool, which writes every deletion to its
//   undo file first, and the same tool built without recording (Sweeper64Unrecorded.exe) take
//   turns, each on a registry replanted to the same state; the figure is the median ratio.
// - Later runs: nothing is left to delete. A bare walk over the same keys and values and the tool
//   take turns; the figure is the median ratio of tool to walk.
// - Previews: on the registry of a first run, "Sweeper64.exe /preview" (which deletes nothing and
//   writes its preview file) and the real run take turns, each on the replanted registry; the
//   figure is the median ratio of preview to real run.
// Taking turns makes a busy machine slow both sides alike.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BareWalk.h"
#include "Figures.h"
#include "Files.h"
#include "Paths.h"
#include "ProcessStart.h"
#include "ProductPlaces.h"
#include "RegistrySeed.h"

namespace {

const SeedSize kSize = {50000, 3, 2000, 20, 3, 5};
const int kDefaultRounds = 5;
const double kFirstRunGoal = 1.05;
const double kLaterRunGoal = 1.0;
const double kPreviewGoal = 1.1;
const wchar_t kPreviewArgument[] = L"/preview";
const wchar_t kPreviewFiles[] = L"Sweeper.*.preview.reg";
const wchar_t kPreviewsOnly[] = L"previews";
const wchar_t kFirstRunsOnly[] = L"first";
const wchar_t kRecordingTool[] = L"Sweeper64.exe";
const wchar_t kUnrecordedTool[] = L"Sweeper64Unrecorded.exe";
const wchar_t kUndoFiles[] = L"Sweeper.*.undo.reg";
const wchar_t kAppFolder[] = L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi";
const wchar_t kAppCompany[] = L"C:\\Program Files\\Orvane Corporation";

std::wstring BesideThisProgram(const wchar_t* name) { return testenv::ProgramFolder() + L"\\" + name; }

class Stopwatch {
public:
    Stopwatch() {
        QueryPerformanceFrequency(&frequency_);
        QueryPerformanceCounter(&start_);
    }
    double Seconds() const {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart - start_.QuadPart) / static_cast<double>(frequency_.QuadPart);
    }

private:
    LARGE_INTEGER frequency_;
    LARGE_INTEGER start_;
};

// The installation in use: the demo TaviApp.exe (2.1.39.0) in its program folder.
class InstalledApp {
public:
    InstalledApp() : placed_(testenv::CopyFileTo(BesideThisProgram(L"TaviApp.exe"), testenv::kInstalledApp)) {}
    ~InstalledApp() {
        DeleteFileW(testenv::kInstalledApp);
        RemoveDirectoryW(kAppFolder);
        RemoveDirectoryW(kAppCompany);
    }
    bool Placed() const { return placed_; }

private:
    bool placed_;
};

// Runs a tool as the launcher does (no arguments, unless given) and returns its wall time, or -1.
double TimeTool(const wchar_t* name, const wchar_t* arguments = L"") {
    std::wstring program = BesideThisProgram(name);
    std::wstring line = L"\"" + program + L"\"";
    if (*arguments)
        line += std::wstring(L" ") + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    Stopwatch watch;
    if (!testenv::StartProcess(program.c_str(), &line[0], FALSE, 0, nullptr, &startup, &info))
        return -1;
    WaitForSingleObject(info.hProcess, INFINITE);
    double seconds = watch.Seconds();
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return seconds;
}

// Removes the undo files (or the preview files) the runs made, in the program data folder, and
// returns their size in bytes.
double RemoveUndoFiles(const wchar_t* pattern = kUndoFiles) {
    const std::wstring folder = testenv::ProgramData();
    unsigned long long bytes = 0;
    for (const std::wstring& name : testenv::ListFiles(folder, pattern)) {
        std::wstring path = folder + L"\\" + name;
        bytes += testenv::FileSize(path);
        DeleteFileW(path.c_str());
    }
    return static_cast<double>(bytes);
}

void PrintMedianRatio(const wchar_t* what, const std::vector<double>& ratios, double goal) {
    wprintf(L"%ls: %.2f (min-max %.2f-%.2f) (goal: at most %.2f)\n", what, bench::Median(ratios), bench::Min(ratios),
            bench::Max(ratios), goal);
}

// Each run begins on the same registry: what the previous first run deleted is planted again.
bool CompareFirstRuns(RegistrySeed& seed, int rounds) {
    wprintf(L"first runs: %d component values and %d registrations of products not in use to delete\n",
            seed.BadClients(), kSize.badProducts);
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        double recorded = 0, unrecorded = 0, undoBytes = 0;
        for (int turn = 0; turn < 2; ++turn) {
            bool recording = (turn == 0) == (round % 2 == 1);
            seed.Replant();
            RemoveUndoFiles();
            double seconds = TimeTool(recording ? kRecordingTool : kUnrecordedTool);
            if (seconds < 0) {
                wprintf(L"cannot start %ls\n", recording ? kRecordingTool : kUnrecordedTool);
                return false;
            }
            (recording ? recorded : unrecorded) = seconds;
            if (recording)
                undoBytes = RemoveUndoFiles();
        }
        ratios.push_back(recorded / unrecorded);
        wprintf(L"round %d: with undo file %.3f s (file %.1f MB), without %.3f s, ratio %.2f\n", round, recorded,
                undoBytes / 1048576.0, unrecorded, recorded / unrecorded);
    }
    PrintMedianRatio(L"first runs, median ratio with/without undo file", ratios, kFirstRunGoal);
    return true;
}

bool CompareLaterRuns(int rounds) {
    wprintf(L"later runs: nothing left to delete\n");
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        // The walk leads in odd rounds, the tools in even ones.
        double tool = 0, unrecorded = 0;
        if (round % 2 == 0) {
            tool = TimeTool(kRecordingTool);
            unrecorded = TimeTool(kUnrecordedTool);
        }
        Stopwatch watch;
        WalkCount count = BareWalk();
        double bare = watch.Seconds();
        if (round % 2 == 1) {
            tool = TimeTool(kRecordingTool);
            unrecorded = TimeTool(kUnrecordedTool);
        }
        if (tool < 0 || unrecorded < 0) {
            wprintf(L"cannot start the tools\n");
            return false;
        }
        ratios.push_back(tool / bare);
        wprintf(L"round %d: bare walk %.3f s (%ld keys opened, %ld values enumerated), Sweeper64 %.3f s, "
                L"ratio %.2f; without undo recording %.3f s\n",
                round, bare, count.keys, count.values, tool, tool / bare, unrecorded);
    }
    RemoveUndoFiles();
    PrintMedianRatio(L"later runs, median ratio to the bare walk", ratios, kLaterRunGoal);
    return true;
}

// The preview reads what the real run reads and writes what it would delete to its file; in place
// of the deletions it notes them in its overlays.
bool ComparePreviews(RegistrySeed& seed, int rounds) {
    wprintf(L"previews: the registry of a first run, preview against the real run\n");
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        double preview = 0, real = 0;
        for (int turn = 0; turn < 2; ++turn) {
            bool previewing = (turn == 0) == (round % 2 == 1);
            seed.Replant();
            double seconds = previewing ? TimeTool(kRecordingTool, kPreviewArgument) : TimeTool(kRecordingTool);
            if (seconds < 0) {
                wprintf(L"cannot start %ls\n", kRecordingTool);
                return false;
            }
            (previewing ? preview : real) = seconds;
            RemoveUndoFiles(kPreviewFiles);
            RemoveUndoFiles();
        }
        ratios.push_back(preview / real);
        wprintf(L"round %d: preview %.3f s, real run %.3f s, ratio %.2f\n", round, preview, real, preview / real);
    }
    PrintMedianRatio(L"previews, median ratio of preview to real run", ratios, kPreviewGoal);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    int rounds = argc > 1 ? _wtoi(argv[1]) : kDefaultRounds;
    if (rounds < 1)
        rounds = kDefaultRounds;
    InstalledApp app;
    if (!app.Placed()) {
        wprintf(L"cannot place TaviApp.exe (build the TaviApp target)\n");
        return 1;
    }
    RegistrySeed seed(kSize);
    Stopwatch seeding;
    seed.Plant();
    wprintf(L"seeded in %.1f s: %d component keys with %d values each, %d Uninstall entries, "
            L"%d product registrations (%d of them not in use), %d component values of those\n",
            seeding.Seconds(), kSize.components, kSize.valuesPerComponent, kSize.uninstallEntries, kSize.products,
            kSize.badProducts, seed.BadClients());
    const std::wstring only = argc > 2 ? argv[2] : L"";
    if (only == kPreviewsOnly)
        return ComparePreviews(seed, rounds) ? 0 : 1;
    if (only == kFirstRunsOnly)
        return CompareFirstRuns(seed, rounds) ? 0 : 1;
    return CompareFirstRuns(seed, rounds) && CompareLaterRuns(rounds) && ComparePreviews(seed, rounds) ? 0 : 1;
}
