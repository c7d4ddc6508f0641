#include "SweeperRun.h"

#include <shlobj.h>

#include <map>

namespace {

const wchar_t kLogPattern[] = L"Sweeper.*.txt";
const char kCleanupEnd[] = "<<[TaviSmartCleanUp()]";

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    ~OwnedHandle() {
        if (handle_ && handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    HANDLE Get() const { return handle_; }

private:
    OwnedHandle(const OwnedHandle&);
    OwnedHandle& operator=(const OwnedHandle&);
    HANDLE handle_;
};

std::wstring LogFolder() {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &path)))
        folder = path;
    CoTaskMemFree(path);
    return folder;
}

// The tool's log files now, with their sizes.
std::map<std::wstring, ULONGLONG> LogFiles(const std::wstring& folder) {
    std::map<std::wstring, ULONGLONG> files;
    WIN32_FIND_DATAW item;
    HANDLE search = FindFirstFileW((folder + L"\\" + kLogPattern).c_str(), &item);
    if (search == INVALID_HANDLE_VALUE)
        return files;
    do {
        files[folder + L"\\" + item.cFileName] = (static_cast<ULONGLONG>(item.nFileSizeHigh) << 32) | item.nFileSizeLow;
    } while (FindNextFileW(search, &item));
    FindClose(search);
    return files;
}

std::string ReadFrom(const std::wstring& path, ULONGLONG offset) {
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
        return std::string();
    LARGE_INTEGER start;
    start.QuadPart = static_cast<LONGLONG>(offset);
    SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN);
    std::string text;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
        text.append(chunk, got);
    return text;
}

} // namespace

SweeperOutcome RunSweeper(const std::wstring& program, DWORD timeoutMs) {
    SweeperOutcome outcome;
    const std::wstring folder = LogFolder();
    const std::map<std::wstring, ULONGLONG> before = LogFiles(folder);

    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        outcome.startError = GetLastError();
        return outcome;
    }
    OwnedHandle processHandle(process.hProcess);
    OwnedHandle threadHandle(process.hThread);
    outcome.started = true;
    if (WaitForSingleObject(processHandle.Get(), timeoutMs) != WAIT_OBJECT_0) {
        outcome.timedOut = true;
        TerminateProcess(processHandle.Get(), 1);
        WaitForSingleObject(processHandle.Get(), INFINITE);
    }
    GetExitCodeProcess(processHandle.Get(), &outcome.exitCode);

    for (const auto& file : LogFiles(folder)) {
        auto old = before.find(file.first);
        ULONGLONG from = old == before.end() ? 0 : old->second;
        if (file.second > from && ReadFrom(file.first, from).find(kCleanupEnd) != std::string::npos)
            outcome.finished = true;
        if (old == before.end())
            DeleteFileW(file.first.c_str());
    }
    return outcome;
}
