#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ChildProcess.h"

// Runs the launcher of a setup folder the way a deployment tool would and prints what happened:
// the installer command (from the debugger output), the full exit code, what got installed and
// the unified log of the run.
//   DemoRunner.exe <setup folder> <launcher arguments...>

namespace {

const wchar_t kAppPath[] = L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe";
const wchar_t kUninstallKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{4B7C1E90-2D3A-4F5B-8C6D-7E8F9A0B1C2D}";

std::string Narrow(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text)
        bytes.push_back(c <= 255 ? static_cast<char>(c) : '?');
    return bytes;
}

std::wstring FileVersion(const wchar_t* path) {
    DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    if (size == 0)
        return L"(no version)";
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(path, 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length))
        return L"(no version)";
    wchar_t text[64];
    swprintf_s(text, 64, L"%u.%u.%u.%u", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
               HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
    return text;
}

std::wstring RegistryText(const wchar_t* key, const wchar_t* value) {
    wchar_t data[512] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return L"(missing)";
    return data;
}

void PrintInstalled() {
    std::printf("\nInstalled:\n");
    if (GetFileAttributesW(kAppPath) == INVALID_FILE_ATTRIBUTES) {
        std::printf("  %s: not present\n", Narrow(kAppPath).c_str());
    } else {
        std::printf("  %s, file version %s\n", Narrow(kAppPath).c_str(), Narrow(FileVersion(kAppPath)).c_str());
    }
    std::printf("  Add/Remove Programs: %s %s\n", Narrow(RegistryText(kUninstallKey, L"DisplayName")).c_str(),
                Narrow(RegistryText(kUninstallKey, L"DisplayVersion")).c_str());
}

void PrintRuntimePackageRecord(const std::wstring& setup) {
    std::wstring record = setup + L"\\vcredist_x64.exe.log";
    HANDLE file = CreateFileW(record.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("\nRuntime package: not run\n");
        return;
    }
    char text[4096] = {};
    DWORD got = 0;
    ReadFile(file, text, sizeof text - 1, &got, nullptr);
    CloseHandle(file);
    std::printf("\nRuntime package stand-in ran at (time, arguments):\n%s", text);
}

void PrintNewestLog(const wchar_t* pattern) {
    PWSTR folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)))
        return;
    std::wstring base = folder;
    CoTaskMemFree(folder);
    WIN32_FIND_DATAW item;
    HANDLE search = FindFirstFileW((base + L"\\" + pattern).c_str(), &item);
    if (search == INVALID_HANDLE_VALUE) {
        std::printf("\nNo log file %s in %s\n", Narrow(pattern).c_str(), Narrow(base).c_str());
        return;
    }
    std::wstring newest;
    FILETIME newestTime = {};
    do {
        if (CompareFileTime(&item.ftLastWriteTime, &newestTime) >= 0) {
            newestTime = item.ftLastWriteTime;
            newest = item.cFileName;
        }
    } while (FindNextFileW(search, &item));
    FindClose(search);
    std::wstring path = base + L"\\" + newest;
    std::printf("\nLog file %s:\n", Narrow(path).c_str());
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    char chunk[4096];
    DWORD got = 0;
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        std::fwrite(chunk, 1, got, stdout);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: DemoRunner <setup folder> [launcher arguments]\n");
        return 2;
    }
    std::wstring arguments;
    for (int i = 2; i < argc; ++i)
        arguments += (i > 2 ? L" " : L"") + std::wstring(argv[i]);
    std::wstring launcher = std::wstring(argv[1]) + L"\\Stagehand.exe";
    std::printf("Running: \"%s\" %s\n", Narrow(launcher).c_str(), Narrow(arguments).c_str());
    std::fflush(stdout);

    testenv::ChildOptions options;
    options.asDebuggee = true;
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
    PrintNewestLog(L"TaviSetupLog.*.txt");
    return 0;
}
