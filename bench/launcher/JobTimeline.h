#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Runs one command line inside a job object and notes, from the job's completion messages, when
// each process of its tree started and ended. The messages cost the processes nothing (unlike
// debug events), so the timed runs themselves give the breakdown.

// Seconds since a fixed start, from the performance counter.
class Stopwatch {
public:
    Stopwatch();
    double Seconds() const;

private:
    LARGE_INTEGER frequency_;
    LARGE_INTEGER start_;
};

struct ProcessSpan {
    std::wstring image;  // the file name of the program, such as L"Sweeper64.exe"
    double started;      // seconds after the command was started
    double ended;        // -1 while the job did not report its end
};

struct JobRun {
    bool started = false;
    DWORD startError = 0;
    DWORD exitCode = 0;
    double seconds = 0;              // from CreateProcessW to the end of the first process
    std::vector<ProcessSpan> spans;  // in start order, the first process included
};

// `commandLine` as CreateProcessW reads it without an application name, started in `directory`.
JobRun RunInJob(const std::wstring& commandLine, const std::wstring& directory);

// The first span of a program, or nullptr.
const ProcessSpan* FindSpan(const JobRun& run, const wchar_t* image);
