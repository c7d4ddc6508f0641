// How long the launcher takes, and how much memory, to pick the lines of a failed installation's
// log that it copies into the unified log: logs of growing size in both encodings the Windows
// Installer writes, each with a failed action near its end. Prints one figure line per log.
//   installer_log_bench [rounds] [largest MB]
// The memory figure is the peak working set of a child process that reads the log once, less that
// of a child that reads nothing.
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "Figures.h"
#include "InstallerLogExcerpt.h"

namespace {

// Both the timed loop in wmain and the child's ReadOnce pass this limit, so the time and memory
// figures come from the same reader setting.
const size_t kLineLimit = 1878;

// A verbose log's bulk: one line per file the installation copies, and at the end the failure.
std::string BulkLine(unsigned long number) {
    // Number 12345 gives 345 in the last time field and file00012345.dat, so neighbouring lines
    // differ. _TRUNCATE cuts a line that would outgrow the buffer instead of raising a runtime
    // error.
    char line[200];
    _snprintf_s(line, sizeof line, _TRUNCATE,
                "MSI (s) (A0:B4) [09:15:05:%03lu]: File: C:\\Program Files\\Orvane Tavi\\data\\file%08lu.dat;"
                "\tTo be installed;\tWon't patch;\tNo existing file\r\n",
                number % 1000, number);
    return line;
}

// Plain ASCII like the bulk lines, which is what lets WriteLog widen it to UTF-16 one byte at a
// time.
const char kEnd[] =
    "Action start 9:15:05: InstallFiles.\r\n"
    "MSI (s) (A0:B4) [09:15:05:310]: Note: 1: 1309 2: 5 3: C:\\kit\\x64\\TaviApp.exe \r\n"
    "Error 1309. Error reading from file: C:\\kit\\x64\\TaviApp.exe.\r\n"
    "Action ended 9:15:06: InstallFiles. Return value 3.\r\n"
    "Action ended 9:15:06: INSTALL. Return value 3.\r\n";

// Replaces any log already at `path` and writes it in blocks of a little over 1 Mi characters, so
// even the largest log needs little memory here. The result passes `bytes` by up to one block plus
// the ending. Returns false if the file cannot be created or a block is not written whole.
bool WriteLog(const std::wstring& path, unsigned long long bytes, bool utf16) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string block;
    unsigned long long written = 0;
    unsigned long number = 0;
    DWORD done = 0;
    // The byte order mark marks the log as UTF-16LE; `written` leaves it out.
    if (utf16)
        WriteFile(file, "\xFF\xFE", 2, &done, nullptr);
    bool ok = true;
    while (ok && written < bytes) {
        block.clear();
        while (block.size() < (1u << 20))
            block += BulkLine(number++);
        // This is the loop's own end condition worked out ahead, so the ending goes into the last
        // block and no other. For 16 MB in 8-bit that is the 16th block; in UTF-16, where each
        // character takes two bytes, the 8th.
        if (written + block.size() * (utf16 ? 2 : 1) >= bytes)
            block += kEnd;
        std::string out = block;
        if (utf16) {
            // Filling with zeros first supplies the high bytes; the loop then sets only the low
            // ones, so 'A' becomes 41 00.
            out.assign(block.size() * 2, '\0');
            for (size_t i = 0; i < block.size(); ++i)
                out[2 * i] = block[i];
        }
        ok = WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &done, nullptr) && done == out.size();
        written += out.size();
    }
    CloseHandle(file);
    return ok;
}

// The peak never falls during a process's life, so one process cannot measure several logs one
// after another. That is why each measurement gets its own child.
SIZE_T PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Reads the log once; its exit code is its peak working set in KB.
int ReadOnce(const wchar_t* path) {
    // Makes the same calls as the timed loop in wmain; a change to one belongs in the other too.
    // With a null path nothing is read, and the exit code is the baseline.
    InstallerLogReader reader(kLineLimit);
    if (path && reader.Open(path) == ERROR_SUCCESS) {
        InstallerLogExcerpt excerpt;
        InstallerLogLine line;
        while (reader.Next(line))
            excerpt.Add(line);
        excerpt.Lines();
    }
    return static_cast<int>(PeakWorkingSet() / 1024);
}

// Starts this same program again with `arguments`, waits for it to end and returns its exit code,
// which ReadOnce sets to a number of KB. Returns 0 if the child does not start.
DWORD ChildPeakKb(const std::wstring& arguments) {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The quotes keep a program path with spaces together as one argument. CreateProcessW may
    // write into the command line, so it gets a string of its own.
    std::wstring line = L"\"" + std::wstring(program) + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(program, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return 0;
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return code;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // Must come before the numbers are parsed: _wtoi turns "read" into 0, and the child would
    // leave with exit code 2.
    if (argc > 1 && wcscmp(argv[1], L"read") == 0)
        return ReadOnce(argc > 2 ? argv[2] : nullptr);
    int rounds = argc > 1 ? _wtoi(argv[1]) : 3;
    int largestMb = argc > 2 ? _wtoi(argv[2]) : 256;
    if (rounds < 1 || largestMb < 1)
        return 2;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"installer_log_bench.log";
    printf("log, MB read, lines copied, seconds (median, min, max), peak working set growth (MB)\n");
    // By default 16, 64 and 256 MB; a largest size of 100 stops after 64, and one below 16 prints
    // the heading alone.
    for (int mb = 16; mb <= largestMb; mb *= 4) {
        for (bool utf16 : {false, true}) {
            // The cast comes before the shift, so that sizes from 2048 MB up do not overflow an
            // int.
            if (!WriteLog(path, static_cast<unsigned long long>(mb) << 20, utf16)) {
                printf("cannot write %ls\n", path.c_str());
                return 1;
            }
            std::vector<double> times;
            size_t copied = 0;
            unsigned long long read = 0;
            for (int round = 0; round < rounds; ++round) {
                LARGE_INTEGER start, end;
                // The time covers opening, reading, picking and collecting the lines, but not the
                // writing of the log.
                QueryPerformanceCounter(&start);
                InstallerLogReader reader(kLineLimit);
                if (reader.Open(path.c_str()) != ERROR_SUCCESS)
                    return 1;
                InstallerLogExcerpt excerpt;
                InstallerLogLine line;
                while (reader.Next(line))
                    excerpt.Add(line);
                copied = excerpt.Lines().size();
                QueryPerformanceCounter(&end);
                times.push_back(Seconds(start, end));
                read = reader.SkippedStart() ? InstallerLogReader::kReadLimit : reader.Size();
            }
            DWORD idle = ChildPeakKb(L"read");
            DWORD reading = ChildPeakKb(L"read \"" + path + L"\"");
            // Subtracted as doubles because a DWORD difference would wrap if the reading child
            // peaked lower. Peaks of 6144 and 10240 KB give 4.0 MB.
            double growth = (static_cast<double>(reading) - static_cast<double>(idle)) / 1024.0;
            printf("%d MB %s, %.0f, %u, %.2f (%.2f to %.2f), %.1f\n", mb, utf16 ? "UTF-16LE" : "8-bit",
                   static_cast<double>(read) / (1024.0 * 1024.0), static_cast<unsigned int>(copied), bench::Median(times),
                   bench::Min(times), bench::Max(times), growth);
        }
    }
    DeleteFileW(path.c_str());
    return 0;
}
