// Random registry trees through the cleanup tool as a program. Each iteration plants, from its own
// seed, foreign trees under the configuration keys and the cleanup's pass keys plus registrations
// of the product itself, runs Sweeper64.exe, and checks: it exits with 0 having finished its
// cleanup, and the registry holds exactly what the cleanup's rules leave of it. Then the watched
// trees are put back as they were before the first iteration.
//
//   cleanup_registry_fuzz [--seed N] [--iterations N] [--seconds N] [--first N] [--sweeper PATH]
//
// Without --iterations and --seconds it runs 10 iterations. --first replays from that iteration on.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CleanupAreas.h"
#include "ForeignTrees.h"
#include "FuzzRandom.h"
#include "ProductPlan.h"
#include "RandomRegistry.h"
#include "RegistryImage.h"
#include "SweeperRun.h"

namespace {

// Five minutes for one run of the tool.
const DWORD kRunTimeoutMs = 300000;
const size_t kReportedDifferences = 25;
const int kDefaultIterations = 10;

// A negative limit means "not given". Zero is a real limit: it stops the loop before its first
// iteration.
struct Options {
    std::uint64_t seed = 1;
    long long iterations = -1;
    long long seconds = -1;
    long long first = 0;
    std::wstring sweeper;
    bool valid = true;
};

// The call returns 0 for an unset variable and the needed size when the buffer is too small; both
// come back as an empty string.
std::wstring Environment(const wchar_t* name) {
    wchar_t value[32768];
    DWORD length = GetEnvironmentVariableW(name, value, 32768);
    return length == 0 || length >= 32768 ? std::wstring() : std::wstring(value, length);
}

// Options come in name and value pairs, so a name without a value makes the whole line invalid.
// The seed is read in base 0: "0x10" is 16 and "010" is 8. The other numbers are decimal.
Options ParseOptions(int argc, wchar_t** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::wstring name = argv[i];
        if (i + 1 >= argc) {
            options.valid = false;
            break;
        }
        const wchar_t* value = argv[++i];
        if (name == L"--seed")
            options.seed = std::wcstoull(value, nullptr, 0);
        else if (name == L"--iterations")
            options.iterations = std::wcstoll(value, nullptr, 10);
        else if (name == L"--seconds")
            options.seconds = std::wcstoll(value, nullptr, 10);
        else if (name == L"--first")
            options.first = std::wcstoll(value, nullptr, 10);
        else if (name == L"--sweeper")
            options.sweeper = value;
        else
            options.valid = false;
    }
    // With --seconds alone the count stays negative, which leaves time as the only limit.
    if (options.iterations < 0 && options.seconds < 0)
        options.iterations = kDefaultIterations;
    if (options.sweeper.empty() && !Environment(L"KIT_BIN_DIR").empty())
        options.sweeper = Environment(L"KIT_BIN_DIR") + L"\\Sweeper64.exe";
    return options;
}

// An empty result means a good run. After a failed start there is no exit code or log to judge, so
// that problem is returned alone; the other checks all run and can add up to three problems.
std::vector<std::string> RunProblems(const SweeperOutcome& outcome) {
    std::vector<std::string> problems;
    char text[96];
    if (!outcome.started) {
        std::snprintf(text, sizeof text, "Sweeper64.exe did not start (error %lu)", outcome.startError);
        problems.push_back(text);
        return problems;
    }
    if (outcome.timedOut)
        problems.push_back("Sweeper64.exe did not end in time");
    if (outcome.exitCode != 0) {
        std::snprintf(text, sizeof text, "Sweeper64.exe exited with 0x%lX", outcome.exitCode);
        problems.push_back(text);
    }
    if (!outcome.finished)
        problems.push_back("its log lacks the smart cleanup's closing line");
    return problems;
}

// Counts values over all keys of the image; a key without values adds nothing.
size_t ValueCount(const RegistryImage& image) {
    size_t count = 0;
    for (const auto& key : image)
        count += key.second.values.size();
    return count;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    Options options = ParseOptions(argc, argv);
    if (!options.valid || options.sweeper.empty()) {
        std::printf("usage: cleanup_registry_fuzz [--seed N] [--iterations N] [--seconds N] [--first N] "
                    "[--sweeper PATH]\n(without --sweeper, KIT_BIN_DIR names the folder of Sweeper64.exe)\n");
        return 2;
    }
    const std::wstring apps = Environment(L"KIT_FIXTURE_DIR").empty() ? std::wstring()
                                                                        : Environment(L"KIT_FIXTURE_DIR") + L"\\apps";
    const std::vector<RegistryArea> areas = cleanupareas::All();
    // Taken before the first run, so that run also uses up the --seconds budget.
    const DWORD start = GetTickCount();

    // A first run removes whatever of the product was there, so that the baseline is the
    // cleanup's own fixed point.
    std::vector<std::string> settling = RunProblems(RunSweeper(options.sweeper, kRunTimeoutMs));
    // Problems of the first run don't stop the fuzzer, but they make the final exit code 1.
    for (const std::string& problem : settling)
        std::printf("first run: %s\n", problem.c_str());
    const RegistryImage baseline = ReadAreas(areas);

    long long iterations = 0;
    long long failures = 0;
    size_t keysPlanted = 0;
    size_t valuesPlanted = 0;
    // i is the iteration's number for seeding, iterations counts those done here: --first 7
    // --iterations 3 runs 7, 8 and 9.
    for (long long i = options.first;; ++i) {
        if (options.iterations >= 0 && iterations >= options.iterations)
            break;
        // Checked only between iterations, so the last one may overrun the budget.
        if (options.seconds >= 0 && static_cast<long long>(GetTickCount() - start) >= options.seconds * 1000)
            break;
        ++iterations;
        // The seed depends only on the run's seed and the iteration's number, so an iteration can
        // be replayed without those before it.
        FuzzRandom random(FuzzRandom::IterationSeed(options.seed, static_cast<std::uint64_t>(i)));
        RandomRegistry registry(random);
        std::vector<std::string> problems;
        std::string plan;
        {
            // The plan object lives through the run and the comparison and is gone before the
            // trees are put back; only its description is kept, for the failure line.
            ProductPlan product(registry, apps);
            PlantForeignTrees(registry);
            product.Plant();
            plan = product.Describe();
            // Read after planting and before the run: the expected image is worked out from what
            // the registry really holds then.
            const RegistryImage before = ReadAreas(areas);
            // Net growth over the baseline: with 40 keys before and 65 now, 25 are counted.
            // Planting into an existing key adds none.
            keysPlanted += before.size() - baseline.size();
            valuesPlanted += ValueCount(before) - ValueCount(baseline);
            const RegistryImage expected = product.Expected(before);

            problems = RunProblems(RunSweeper(options.sweeper, kRunTimeoutMs));
            for (const std::string& difference : Differences(expected, ReadAreas(areas), kReportedDifferences))
                problems.push_back(difference);
        }
        // Done after failed iterations too, so that the next one starts from the baseline.
        RestoreAreas(areas, baseline);
        std::vector<std::string> unrestored = Differences(baseline, ReadAreas(areas), kReportedDifferences);
        if (!problems.empty()) {
            ++failures;
            // The printed options replay this iteration first; add --iterations 1 to run it alone.
            std::printf("FAILED iteration %lld (--seed %llu --first %lld): %s\n", i,
                        static_cast<unsigned long long>(options.seed), i, plan.c_str());
            for (const std::string& problem : problems)
                std::printf("  %s\n", problem.c_str());
        }
        // Leftovers would become part of every later iteration's starting state, so the loop ends
        // here. An iteration that also failed its checks then counts twice in failures.
        if (!unrestored.empty()) {
            std::printf("the registry could not be put back after iteration %lld:\n", i);
            for (const std::string& difference : unrestored)
                std::printf("  %s\n", difference.c_str());
            ++failures;
            break;
        }
        if (iterations % 50 == 0)
            std::printf("%lld iterations, %lld failed, %lu s\n", iterations, failures,
                        (GetTickCount() - start) / 1000);
        // Flushed each time so that the lines so far are visible even if a later iteration hangs
        // or crashes.
        std::fflush(stdout);
    }
    std::printf("registry fuzz: seed %llu, iterations %lld from %lld, keys planted %lu, values planted %lu, "
                "failed %lld, %lu s\n",
                static_cast<unsigned long long>(options.seed), iterations, options.first,
                static_cast<unsigned long>(keysPlanted), static_cast<unsigned long>(valuesPlanted), failures,
                (GetTickCount() - start) / 1000);
    // 0 needs both a clean first run and no failed iteration; 2 is kept for a wrong command line.
    return failures == 0 && settling.empty() ? 0 : 1;
}
