// Time of the cleanup tool on a registry of realistic size against a bare walk over the same
// keys and values. Run it under Wine in a throwaway prefix:
//   KIT_WINEPREFIX=/tmp/bench-prefix kit-wine.sh --init
//   KIT_WINEPREFIX=/tmp/bench-prefix kit-wine.sh bin/cleanup_bench.exe
// The tool's time is that of its whole process, start-up included. Walk and tool take turns, so
// that a busy machine slows both alike; the first tool run also deletes the registrations not in
// use, the later ones find nothing left to delete. The figure is the median ratio of the rounds.
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BareWalk.h"
#include "RegistrySeed.h"

namespace {

const SeedSize kSize = {50000, 3, 2000, 20, 3};
const int kRounds = 3;
const double kGoal = 1.5;
const wchar_t kAppFolder[] = L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi";
const wchar_t kAppCompany[] = L"C:\\Program Files\\Orvane Corporation";

std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.rfind(L'\\') + 1) + name;
}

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
    InstalledApp() : exe_(std::wstring(kAppFolder) + L"\\TaviApp.exe") {
        CreateDirectoryW(kAppCompany, nullptr);
        CreateDirectoryW(kAppFolder, nullptr);
        placed_ = CopyFileW(BesideThisProgram(L"TaviApp.exe").c_str(), exe_.c_str(), FALSE) != FALSE;
    }
    ~InstalledApp() {
        DeleteFileW(exe_.c_str());
        RemoveDirectoryW(kAppFolder);
        RemoveDirectoryW(kAppCompany);
    }
    bool Placed() const { return placed_; }

private:
    std::wstring exe_;
    bool placed_;
};

// Runs the tool as the launcher does (no arguments) and returns its wall time, or -1.
double TimeTool(DWORD& exitCode) {
    std::wstring program = BesideThisProgram(L"Sweeper64.exe");
    std::wstring line = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    Stopwatch watch;
    if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return -1;
    WaitForSingleObject(info.hProcess, INFINITE);
    double seconds = watch.Seconds();
    GetExitCodeProcess(info.hProcess, &exitCode);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return seconds;
}

} // namespace

int wmain() {
    InstalledApp app;
    if (!app.Placed()) {
        wprintf(L"cannot place TaviApp.exe (build the TaviApp target)\n");
        return 1;
    }
    RegistrySeed seed(kSize);
    Stopwatch seeding;
    seed.Plant();
    wprintf(L"seeded in %.1f s: %d component keys with %d values each, %d Uninstall entries, "
            L"%d product registrations (%d of them not in use)\n",
            seeding.Seconds(), kSize.components, kSize.valuesPerComponent, kSize.uninstallEntries, kSize.products,
            kSize.badProducts);

    std::vector<double> ratios;
    for (int round = 1; round <= kRounds; ++round) {
        Stopwatch watch;
        WalkCount count = BareWalk();
        double bare = watch.Seconds();
        DWORD exitCode = 1;
        double tool = TimeTool(exitCode);
        if (tool < 0) {
            wprintf(L"cannot start Sweeper64.exe\n");
            return 1;
        }
        ratios.push_back(tool / bare);
        wprintf(L"round %d: bare walk %.3f s (%ld keys opened, %ld values enumerated), Sweeper64 %.3f s "
                L"(exit code %lu), ratio %.2f\n",
                round, bare, count.keys, count.values, tool, exitCode, tool / bare);
    }
    std::sort(ratios.begin(), ratios.end());
    wprintf(L"median ratio: %.2f (goal: at most %.2f)\n", ratios[ratios.size() / 2], kGoal);
    return 0;
}
