/*
 * Runs a command in a job object and turns the job's messages into a timeline of its process tree.
 * RunInJob ties a completion port to the job, starts the process suspended, puts it into the job
 * and only then resumes it. FollowJob reads the port, opening a span at each reported start and
 * closing it at the reported end. Once it returns, RunInJob fills in the program names and the
 * exit code. Span 0 belongs to the first process throughout, and the other spans follow in the
 * order their messages arrive.
 */
#include "JobTimeline.h"

#include <wchar.h>

#include "OwnedHandle.h"
#include "ProcessStart.h"

namespace {

const DWORD kProcessNameCapacity = 1024;
const DWORD kPortWaitMs = 100;

std::wstring FileNameOf(const wchar_t* path) {
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

// Gives "?" for a null handle or a failed query, so a process that cannot be named still keeps its
// span and times.
std::wstring ImageOf(HANDLE process) {
    wchar_t path[kProcessNameCapacity] = {};
    DWORD length = kProcessNameCapacity;
    if (!process || !QueryFullProcessImageNameW(process, 0, path, &length))
        return L"?";
    return FileNameOf(path);
}

// A process is not named yet when the job reports its start: it is asked once the run is over,
// through a handle taken at the start.
struct TrackedProcess {
    DWORD id;
    // An index into JobRun::spans, not a pointer, because the vector may move its elements as it
    // grows.
    size_t span;
    OwnedHandle handle;
};

// Reads the job's messages until the first process has ended and every message about it came in.
void FollowJob(HANDLE port, HANDLE firstProcess, DWORD firstId, const Stopwatch& watch, JobRun& run,
               std::vector<TrackedProcess>& tracked) {
    // The handle stays empty here: RunInJob owns the first process's handle and uses it for the
    // name.
    tracked.push_back(TrackedProcess{firstId, 0, OwnedHandle()});
    bool firstEnded = false;
    for (;;) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED data = nullptr;
        BOOL got = GetQueuedCompletionStatus(port, &message, &key, &data, kPortWaitMs);
        double now = watch.Seconds();
        if (!got) {
            // The port stays quiet once the tree is gone; a lost message must not hang the run.
            if (firstEnded || WaitForSingleObject(firstProcess, 0) == WAIT_OBJECT_0) {
                // Reached without an exit message for the first process, as when it could not be
                // put into the job; the time of this check stands in.
                if (run.spans[0].ended < 0)
                    run.spans[0].ended = now;
                return;
            }
            continue;
        }
        // For messages about a process, the job puts the process id where an OVERLAPPED pointer
        // would be. It must not be dereferenced.
        DWORD processId = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(data));
        if (message == JOB_OBJECT_MSG_NEW_PROCESS && processId != firstId) {
            // The index is taken before the span is added, so it is the place the next push_back
            // fills: 1 for the first child.
            tracked.push_back(TrackedProcess{processId, run.spans.size(),
                                             OwnedHandle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId))});
            run.spans.push_back(ProcessSpan{std::wstring(), now, -1});
        } else if (message == JOB_OBJECT_MSG_EXIT_PROCESS || message == JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS) {
            // An id can be used again after a process ends. Testing for an open span keeps the
            // later process from overwriting the earlier one's end.
            for (const TrackedProcess& process : tracked)
                if (process.id == processId && run.spans[process.span].ended < 0)
                    run.spans[process.span].ended = now;
            firstEnded = firstEnded || processId == firstId;
        } else if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
            return;
        }
    }
}

} // namespace

Stopwatch::Stopwatch() {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&start_);
}

// Subtracting the counters as integers before converting keeps the precision of small differences.
double Stopwatch::Seconds() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - start_.QuadPart) / static_cast<double>(frequency_.QuadPart);
}

// If the job, port or process cannot be set up, returns with `started` false and `startError` set.
// Otherwise blocks until the first process ends.
JobRun RunInJob(const std::wstring& commandLine, const std::wstring& directory) {
    JobRun run;
    OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
    OwnedHandle port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!job.IsValid() || !port.IsValid()) {
        run.startError = GetLastError();
        return run;
    }
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {};
    association.CompletionKey = job.Get();
    association.CompletionPort = port.Get();
    if (!SetInformationJobObject(job.Get(), JobObjectAssociateCompletionPortInformation, &association,
                                 sizeof association)) {
        run.startError = GetLastError();
        return run;
    }
    std::wstring line = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // Started before the process is created, so that creation counts in the run's time; span 0
    // therefore starts at 0.
    Stopwatch watch;
    if (!testenv::StartProcess(nullptr, &line[0], FALSE, CREATE_SUSPENDED, directory.c_str(), &startup, &info)) {
        run.startError = GetLastError();
        return run;
    }
    OwnedHandle process(info.hProcess);
    OwnedHandle thread(info.hThread);
    run.started = true;
    run.spans.push_back(ProcessSpan{std::wstring(), 0, -1});
    if (!AssignProcessToJobObject(job.Get(), process.Get()))
        run.startError = GetLastError();  // timed all the same, without its tree
    // Until now the process has run no code of its own, so it cannot have started a child outside
    // the job.
    ResumeThread(thread.Get());
    std::vector<TrackedProcess> tracked;
    FollowJob(port.Get(), process.Get(), info.dwProcessId, watch, run, tracked);
    // FollowJob can return on a job message before the handle is signalled; without this wait the
    // exit code could still read STILL_ACTIVE.
    WaitForSingleObject(process.Get(), INFINITE);
    if (run.spans[0].ended < 0)
        run.spans[0].ended = watch.Seconds();
    run.seconds = run.spans[0].ended;
    for (const TrackedProcess& child : tracked)
        run.spans[child.span].image = ImageOf(child.span == 0 ? process.Get() : child.handle.Get());
    GetExitCodeProcess(process.Get(), &run.exitCode);
    return run;
}

// Ignores case. The pointer leads into `run.spans`, so it holds only while `run` lives and its
// spans are not changed.
const ProcessSpan* FindSpan(const JobRun& run, const wchar_t* image) {
    for (const ProcessSpan& span : run.spans)
        if (_wcsicmp(span.image.c_str(), image) == 0)
            return &span;
    return nullptr;
}
