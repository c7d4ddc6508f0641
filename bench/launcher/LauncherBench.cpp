// The launcher's whole run against the bare installer run it wraps. Run it under Wine in a
// throwaway prefix whose wineserver stays up:
//   KIT_WINEPREFIX=/tmp/bench-prefix kit-wine.sh --init
//   KIT_WINEPREFIX=/tmp/bench-prefix kit-wine.sh bin/launcher_bench.exe [rounds, default 5]
// A setup folder is assembled from the build (the x86-64 kit, the demo package as
// "x64\Orvane(R) Tavi.msi", the runtime-package stand-in). Each round installs and removes the
// package twice: through the launcher ("/APP /v/qn", then "/APP /x /v/qn") and through the
// installer command the launcher itself runs, started from the same folder ("msiexec /I ...",
// then "msiexec /X ..."). The two sides take turns in leading, so that a busy machine slows both
// alike. Every process of a run is followed through a job object, which costs the processes
// nothing: where the launcher's extra time goes comes from the same runs that are timed.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Figures.h"
#include "JobTimeline.h"
#include "KitFolder.h"
#include "KitVersion.h"
#include "Msiexec.h"
#include "ProductPlaces.h"
#include "Quillmark.h"
#include "TestEnvironment.h"
#include "Wmi.h"

namespace {

const int kDefaultRounds = 5;
const double kGoalSeconds = 0.3;  // the launcher's pair of runs, at most this much longer
const int kReferenceCalls = 5;

const wchar_t kKitFolder[] = L"kit";
const wchar_t kPackageBuilt[] = L"\\..\\demo\\OrvaneTavi.msi";
const wchar_t kStandInBuilt[] = L"\\..\\demo\\setup-extras\\vcredist_x64.exe";
const wchar_t kStandInName[] = L"vcredist_x64.exe";
const wchar_t kCleanupTool[] = L"Sweeper64.exe";
const wchar_t kInstaller[] = L"msiexec.exe";
const wchar_t kSetupLogs[] = L"TaviSetupLog.*.txt";
const wchar_t kBenchLogName[] = L"LauncherBenchLog";
const wchar_t kBenchLogs[] = L"LauncherBenchLog*";

const wchar_t kInstallSwitches[] = L"/APP /v/qn";
const wchar_t kRemoveSwitches[] = L"/APP /x /v/qn";
// What the launcher hands the installer for these switches (its debugger output shows it).
const wchar_t kBareInstall[] = L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn ";
const wchar_t kBareRemove[] = L"msiexec /X \"x64\\Orvane(R) Tavi.msi\" /qn ";

using bench::Max;
using bench::Median;
using bench::Min;

// One launcher run cut where its children start and end.
struct LauncherSteps {
    double beforeTool = 0;    // start to cleanup tool start: process, log server start, checks, queries
    double tool = 0;          // the cleanup tool's process
    double runtime = 0;       // the runtime package's process (install only)
    double between = 0;       // the rest from the tool's end to the installer's start
    double installer = 0;     // msiexec's process
    double afterInstaller = 0;  // the installer's end to the launcher's: log server stop
};

double Lifetime(const ProcessSpan* span) { return span && span->ended >= 0 ? span->ended - span->started : 0; }

bool CutSteps(const JobRun& run, LauncherSteps& steps) {
    const ProcessSpan* tool = FindSpan(run, kCleanupTool);
    const ProcessSpan* runtime = FindSpan(run, kStandInName);
    const ProcessSpan* installer = FindSpan(run, kInstaller);
    if (!tool || !installer || tool->ended < 0 || installer->ended < 0)
        return false;
    steps.beforeTool = tool->started;
    steps.tool = Lifetime(tool);
    steps.runtime = Lifetime(runtime);
    steps.between = installer->started - tool->ended - steps.runtime;
    steps.installer = Lifetime(installer);
    steps.afterInstaller = run.seconds - installer->ended;
    return true;
}

struct Side {
    std::vector<double> install, remove, total;
};

struct Breakdown {
    std::vector<LauncherSteps> install, remove;
    std::vector<double> bareInstaller, bareRemover;
};

class Bench {
public:
    explicit Bench(const std::wstring& kit) : kit_(kit), launcher_(kit + L"\\" + testenv::kLauncherName) {}

    bool Round(int round, bool launcherFirst) {
        double launcher[2] = {}, bare[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            bool launcherTurn = (turn == 0) == launcherFirst;
            bool ok = launcherTurn ? ThroughLauncher(launcher) : Bare(bare);
            if (!ok)
                return false;
        }
        if (round == 0)
            return true;  // warm-up: the first run in a prefix loads what later ones find cached
        Add(launcherSide_, launcher);
        Add(bareSide_, bare);
        double l = launcher[0] + launcher[1], b = bare[0] + bare[1];
        wprintf(L"round %d (%ls first): launcher %.3f s (install %.3f, remove %.3f), msiexec %.3f s "
                L"(install %.3f, remove %.3f), difference %+.3f s, ratio %.2f\n",
                round, launcherFirst ? L"launcher" : L"msiexec", l, launcher[0], launcher[1], b, bare[0], bare[1],
                l - b, l / b);
        return true;
    }

    void Report() const {
        std::vector<double> ratios, differences;
        for (size_t i = 0; i < launcherSide_.total.size(); ++i) {
            ratios.push_back(launcherSide_.total[i] / bareSide_.total[i]);
            differences.push_back(launcherSide_.total[i] - bareSide_.total[i]);
        }
        PrintFigure(L"launcher, install + remove", launcherSide_.total, L"s");
        PrintFigure(L"msiexec, install + remove", bareSide_.total, L"s");
        PrintFigure(L"ratio launcher/msiexec", ratios, L"");
        wprintf(L"launcher - msiexec: median %+.3f s (min-max %+.3f to %+.3f) (goal: at most %+.2f s)\n",
                Median(differences), Min(differences), Max(differences), kGoalSeconds);
        ReportBreakdown();
    }

private:
    static void Add(Side& side, const double pair[2]) {
        side.install.push_back(pair[0]);
        side.remove.push_back(pair[1]);
        side.total.push_back(pair[0] + pair[1]);
    }

    static void PrintFigure(const wchar_t* what, const std::vector<double>& values, const wchar_t* unit) {
        wprintf(L"%ls: median %.3f%ls%ls (min-max %.3f-%.3f)\n", what, Median(values), *unit ? L" " : L"", unit,
                Min(values), Max(values));
    }

    bool ThroughLauncher(double seconds[2]) {
        LauncherSteps install, remove;
        if (!RunStep(launcher_, kInstallSwitches, true, seconds[0], &install) ||
            !RunStep(launcher_, kRemoveSwitches, false, seconds[1], &remove))
            return false;
        breakdown_.install.push_back(install);
        breakdown_.remove.push_back(remove);
        return true;
    }

    bool Bare(double seconds[2]) {
        if (!RunStep(std::wstring(), kBareInstall, true, seconds[0], nullptr) ||
            !RunStep(std::wstring(), kBareRemove, false, seconds[1], nullptr))
            return false;
        breakdown_.bareInstaller.push_back(seconds[0]);
        breakdown_.bareRemover.push_back(seconds[1]);
        return true;
    }

    // A run counts only when it did its work: the product is there after an install and gone
    // after a removal.
    bool RunStep(const std::wstring& program, const wchar_t* arguments, bool installs, double& seconds,
                 LauncherSteps* steps) {
        std::wstring line = program.empty() ? arguments : L"\"" + program + L"\" " + arguments;
        JobRun run = RunInJob(line, kit_);
        testenv::RemoveLogs(kSetupLogs);
        if (!run.started) {
            wprintf(L"cannot start %ls (error %lu)\n", line.c_str(), run.startError);
            return false;
        }
        if (testenv::Exists(testenv::kInstalledApp) != installs || run.exitCode != 0) {
            wprintf(L"%ls did not %ls the product (exit code %lu)\n", line.c_str(), installs ? L"install" : L"remove",
                    run.exitCode);
            return false;
        }
        if (steps && !CutSteps(run, *steps)) {
            wprintf(L"%ls: its cleanup tool or installer was not seen in the job; seen:\n", line.c_str());
            for (const ProcessSpan& span : run.spans)
                wprintf(L"  %ls %.3f-%.3f s\n", span.image.c_str(), span.started, span.ended);
            return false;
        }
        seconds = run.seconds;
        return true;
    }

    static double MedianOf(const std::vector<LauncherSteps>& runs, double LauncherSteps::*step) {
        std::vector<double> values;
        for (const LauncherSteps& steps : runs)
            values.push_back(steps.*step);
        return Median(values);
    }

    void ReportBreakdown() const {
        // The first pair belongs to the warm-up round.
        std::vector<LauncherSteps> install(breakdown_.install.begin() + 1, breakdown_.install.end());
        std::vector<LauncherSteps> remove(breakdown_.remove.begin() + 1, breakdown_.remove.end());
        struct Row {
            const wchar_t* what;
            double LauncherSteps::*step;
        };
        const Row rows[] = {
            {L"start to cleanup tool (its process start, log server start, checks, architecture query)",
             &LauncherSteps::beforeTool},
            {L"cleanup tool (Sweeper64.exe)", &LauncherSteps::tool},
            {L"runtime package (vcredist_x64.exe stand-in)", &LauncherSteps::runtime},
            {L"cleanup tool end to installer start, runtime package left out", &LauncherSteps::between},
            {L"installer (msiexec.exe started by the launcher)", &LauncherSteps::installer},
            {L"installer end to launcher end (log server stop)", &LauncherSteps::afterInstaller},
        };
        wprintf(L"where the launcher's time goes (medians, seconds):%*ls install  remove\n", 35, L"");
        for (const Row& row : rows)
            wprintf(L"  %-84ls %6.3f  %6.3f\n", row.what, MedianOf(install, row.step), MedianOf(remove, row.step));
        std::vector<double> bareInstall(breakdown_.bareInstaller.begin() + 1, breakdown_.bareInstaller.end());
        std::vector<double> bareRemove(breakdown_.bareRemover.begin() + 1, breakdown_.bareRemover.end());
        wprintf(L"  %-84ls %6.3f  %6.3f\n", L"bare msiexec, whole run", Median(bareInstall), Median(bareRemove));
    }

    std::wstring kit_;
    std::wstring launcher_;
    Side launcherSide_, bareSide_;
    Breakdown breakdown_;
};

// What two of the launcher's own steps cost when this process makes them: the architecture
// query (the first in a process pays for COM and WMI's start) and a log server's start and stop.
void ReportReferences() {
    std::vector<double> queries, servers;
    Stopwatch first;
    qor::IsOs64Bit();
    double firstQuery = first.Seconds();
    for (int i = 0; i < kReferenceCalls; ++i) {
        Stopwatch watch;
        qor::IsOs64Bit();
        queries.push_back(watch.Seconds());
    }
    for (int i = 0; i < kReferenceCalls; ++i) {
        Stopwatch watch;
        StartLogger(kBenchLogName, 1);
        StopLogger();
        servers.push_back(watch.Seconds());
    }
    testenv::RemoveLogs(kBenchLogs);
    wprintf(L"in this process: architecture query, first %.3f s, later ones median %.3f s; "
            L"log server start and stop median %.3f s\n",
            firstQuery, Median(queries), Median(servers));
}

std::wstring AssembleKit() {
    const std::wstring built = testenv::ProgramFolder();
    std::wstring kit = testenv::MakeKit(kKitFolder, built, testenv::kLauncherName, testenv::Companions::WhereBuilt);
    if (!testenv::PutPackage(kit, L"x64", built + kPackageBuilt) ||
        !testenv::PutStandIn(built + kStandInBuilt, kit + L"\\" + kStandInName))
        return std::wstring();
    return kit;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    int rounds = argc > 1 ? _wtoi(argv[1]) : kDefaultRounds;
    if (rounds < 1)
        rounds = kDefaultRounds;
    std::wstring kit = AssembleKit();
    if (kit.empty()) {
        wprintf(L"cannot assemble the setup folder (build the benchmarks target)\n");
        return 1;
    }
    if (testenv::Exists(testenv::kInstalledApp))
        testenv::UninstallProduct(KIT_DEMO_PRODUCT_CODE);
    wprintf(L"setup folder %ls; %d rounds after one warm-up round\n", kit.c_str(), rounds);
    ReportReferences();
    Bench bench(kit);
    for (int round = 0; round <= rounds; ++round)
        if (!bench.Round(round, round % 2 == 1))
            return 1;
    bench.Report();
    testenv::RemoveTree(kit);
    return 0;
}
