/*
 * Starts the launcher as a debuggee, waits for its result, then reads back what the run left
 * behind: the runtime package's record, the installed program, its uninstall entry and the newest
 * setup log. The printing helpers only read, so they have to come after RunChild to show this
 * run's effects. Wide text goes through Narrow just before it is printed. The program's own exit
 * code tells only whether the launcher could be started (2 for missing arguments, 1 for a failed
 * start, else 0); the launcher's exit code is printed, not passed on.
 */
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "InstallerKeys.h"
#include "KitFolder.h"
#include "KitVersion.h"
#include "ProductPlaces.h"
#include "TestEnvironment.h"

// Runs the launcher of a setup folder the way a deployment tool would and prints what happened:
// the installer command (from the debugger output), the full exit code, what got installed and
// the unified log of the run.
//   DemoRunner.exe <setup folder> <launcher arguments...>

namespace {

const wchar_t kRuntimePackage[] = L"vcredist_x64.exe";
const wchar_t kSetupLogs[] = L"TaviSetupLog.*.txt";

using testenv::Narrow;

std::wstring FileVersion(const wchar_t* path) {
    DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    if (size == 0)
        return L"(no version)";
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The query makes info point into block, so the fields must be read while block is alive.
    if (!GetFileVersionInfoW(path, 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length))
        return L"(no version)";
    wchar_t text[64];
    swprintf_s(text, 64, L"%u.%u.%u.%u", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
               HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
    return text;
}

std::wstring RegistryText(const std::wstring& key, const wchar_t* value) {
    wchar_t data[512] = {};
    // In bytes, 1022 of the 1024, so the last character stays zero. A longer string fails the read
    // and shows as "(missing)", as does a value of another type.
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return L"(missing)";
    return data;
}

void PrintInstalled() {
    const std::string app = Narrow(testenv::kInstalledApp);
    std::printf("\nInstalled:\n");
    if (!testenv::Exists(testenv::kInstalledApp))
        std::printf("  %s: not present\n", app.c_str());
    else
        std::printf("  %s, file version %s\n", app.c_str(), Narrow(FileVersion(testenv::kInstalledApp)).c_str());
    const std::wstring entry = std::wstring(testenv::kUninstallKey) + L"\\" + KIT_DEMO_PRODUCT_CODE;
    std::printf("  Add/Remove Programs: %s %s\n", Narrow(RegistryText(entry, L"DisplayName")).c_str(),
                Narrow(RegistryText(entry, L"DisplayVersion")).c_str());
}

void PrintRuntimePackageRecord(const std::wstring& setup) {
    std::string record = testenv::StandInRecord(setup + L"\\" + kRuntimePackage);
    if (record.empty())
        std::printf("\nRuntime package: not run\n");
    else
        std::printf("\nRuntime package stand-in ran at (time, arguments):\n%s", record.c_str());
}

// The log files' names hold their date and time: the last by name is the newest.
void PrintNewestLog(const wchar_t* pattern) {
    // Taking back() as the newest file needs the names in ascending order.
    std::vector<std::wstring> logs = testenv::Logs(pattern);
    if (logs.empty()) {
        std::printf("\nNo log file %s in %s\n", Narrow(pattern).c_str(), Narrow(testenv::LocalAppData()).c_str());
        return;
    }
    std::string text = testenv::ReadFile(logs.back());
    std::printf("\nLog file %s:\n", Narrow(logs.back()).c_str());
    // Written by length, not as a format, so percent signs in the log come out unchanged.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: DemoRunner <setup folder> [launcher arguments]\n");
        return 2;
    }
    std::wstring arguments;
    // Joining starts at index 2, since index 1 is the setup folder; the first argument gets no
    // space before it.
    for (int i = 2; i < argc; ++i)
        arguments += (i > 2 ? L" " : L"") + std::wstring(argv[i]);
    std::wstring launcher = std::wstring(argv[1]) + L"\\" + testenv::kLauncherName;
    std::printf("Running: \"%s\" %s\n", Narrow(launcher).c_str(), Narrow(arguments).c_str());
    // Flushed so that the line shows before the wait, even when the output is redirected and
    // buffered.
    std::fflush(stdout);

    testenv::ChildOptions options;
    // The installer command reaches debugOutput as debugger text, which needs the launcher to run
    // as a debuggee.
    options.asDebuggee = true;
    // Ten minutes; a run that exceeds it is still reported, marked as timed out.
    options.timeoutMs = 600000;
    testenv::ChildResult run = testenv::RunChild(launcher, arguments, options);
    if (!run.started) {
        std::printf("The launcher could not be started (error %lu)\n", run.startError);
        return 1;
    }
    for (const std::wstring& text : run.debugOutput)
        std::printf("Installer command (debugger output): %s\n", Narrow(text).c_str());
    if (!run.standardOutput.empty())
        std::printf("Launcher's standard output: %s", run.standardOutput.c_str());
    std::printf("Exit code: %lu%s\n", run.exitCode, run.timedOut ? " (timed out)" : "");
    PrintRuntimePackageRecord(argv[1]);
    PrintInstalled();
    PrintNewestLog(kSetupLogs);
    return 0;
}
