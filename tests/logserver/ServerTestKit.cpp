/*
 * Gives log server tests their fixtures: log files found by stem, a raw pipe writer, named events
 * and semaphores, and child client processes, each released by its destructor. A test builds a
 * client's command line with RawArguments or PausingRawArguments, starts it as a Client, lets it
 * go through a NamedEvent and waits for its exit code. The lines read back through LogFiles can
 * then go to CheckClientLines, which reports damage as test failures.
 */
#include "ServerTestKit.h"

#include <gtest/gtest.h>

#include <map>

#include "ChildProcess.h"
#include "LogPipe.h"
#include "ProductPlaces.h"
#include "Registry.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

namespace servertest {

namespace {

const size_t kMaxReportedFaults = 10;
const DWORD kPipePatienceMs = 10000;

} // namespace

LogFiles::LogFiles(const std::wstring& stem) : stem_(stem) { RemoveAll(); }

LogFiles::~LogFiles() { RemoveAll(); }

std::vector<std::wstring> LogFiles::Names() const { return testenv::ListFiles(testenv::LocalAppData(), Pattern()); }

std::wstring LogFiles::OnlyPath() const { return testenv::OnlyLogPath(Pattern()); }

std::vector<std::string> LogFiles::Lines() const { return testenv::OnlyLog(Pattern()); }

// Reads the log afresh on each call, so polling sees new lines; only a whole-line match counts.
size_t LogFiles::Count(const std::string& line) const {
    size_t count = 0;
    for (const std::string& each : Lines())
        count += each == line ? 1 : 0;
    return count;
}

void LogFiles::RemoveAll() const { testenv::RemoveLogs(Pattern()); }

std::wstring LogFiles::Pattern() const { return stem_ + L".*.txt"; }

PipeClient::PipeClient() : pipe_(INVALID_HANDLE_VALUE) {
    // Opening fails while the server has no free pipe instance, so it is retried until
    // kPipePatienceMs runs out.
    testenv::WaitUntil([&] {
        pipe_ = CreateFileW(testenv::kPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
        return pipe_ != INVALID_HANDLE_VALUE;
    }, kPipePatienceMs);
    EXPECT_NE(pipe_, INVALID_HANDLE_VALUE) << "cannot open the log pipe";
}

PipeClient::~PipeClient() { Close(); }

void PipeClient::Write(const std::string& message) {
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(pipe_, message.data(), static_cast<DWORD>(message.size()), &written, nullptr));
    EXPECT_EQ(written, message.size());
}

void PipeClient::Close() {
    if (pipe_ != INVALID_HANDLE_VALUE)
        CloseHandle(pipe_);
    // Resetting the handle lets the destructor call Close again without closing it twice.
    pipe_ = INVALID_HANDLE_VALUE;
}

ConfigKey::ConfigKey()
    : RegistryValueGuard(HKEY_CURRENT_USER, testenv::kUserSettingsKey,
                         {testenv::kLogEnableValue, testenv::kLogLevelValue}) {}

bool ConfigKey::Exists() { return testenv::KeyExists(testenv::kUserSettingsKey, HKEY_CURRENT_USER); }

// Manual reset: one Set releases every waiter, and later waits pass at once too.
NamedEvent::NamedEvent(const std::wstring& name)
    : name_(name), event_(CreateEventW(nullptr, TRUE, FALSE, name.c_str())) {
    EXPECT_NE(event_, nullptr);
}

NamedEvent::~NamedEvent() {
    if (event_)
        CloseHandle(event_);
}

void NamedEvent::Set() { SetEvent(event_); }

// Starts at 0, so each successful Wait uses up one release by another process; up to 1000 can be
// pending.
NamedSemaphore::NamedSemaphore(const std::wstring& name)
    : semaphore_(CreateSemaphoreW(nullptr, 0, 1000, name.c_str())) {
    EXPECT_NE(semaphore_, nullptr);
}

NamedSemaphore::~NamedSemaphore() {
    if (semaphore_)
        CloseHandle(semaphore_);
}

bool NamedSemaphore::Wait(DWORD timeoutMs) {
    return semaphore_ && WaitForSingleObject(semaphore_, timeoutMs) == WAIT_OBJECT_0;
}

Client::Client(const std::wstring& arguments, const wchar_t* program)
    : process_(testenv::StartChild(testenv::BinPath(program), arguments)) {
    // Read before anything else can overwrite the thread's last error.
    DWORD error = process_ ? ERROR_SUCCESS : GetLastError();
    EXPECT_NE(process_, nullptr) << "cannot start the client with " << testenv::Narrow(arguments) << " (error "
                                 << error << ")";
}

Client::~Client() {
    if (!process_)
        return;
    // A zero timeout only polls: a child still running is killed so that it can't outlive the
    // test.
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT)
        Kill();
    CloseHandle(process_);
}

// WAIT_TIMEOUT also stands for a client that never started; any other value is the exit code.
DWORD Client::Wait(DWORD timeoutMs) {
    if (!process_ || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0)
        return WAIT_TIMEOUT;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

void Client::Kill() {
    TerminateProcess(process_, 9);
    // TerminateProcess returns before the process is gone, so wait for its end.
    WaitForSingleObject(process_, 10000);
}

std::wstring RawArguments(int client, int count, const clientlines::Shape& shape, const std::wstring& goEvent) {
    std::wstring arguments = L"raw " + std::wstring(testenv::kPipeName) + L" " + std::to_wstring(client) + L" " +
                             std::to_wstring(count) + L" " + std::to_wstring(shape.shortest) + L" " +
                             std::to_wstring(shape.longest);
    if (!goEvent.empty())
        arguments += L" " + goEvent;
    return arguments;
}

// goEvent must not be empty: RawArguments would leave it out and pauseAt would move into its
// position.
std::wstring PausingRawArguments(int client, int count, const clientlines::Shape& shape, const std::wstring& goEvent,
                                 int pauseAt, const std::wstring& resumeEvent) {
    return RawArguments(client, count, shape, goEvent) + L" " + std::to_wstring(pauseAt) + L" " + resumeEvent;
}

std::vector<std::string> CheckClientLines(const std::vector<std::string>& lines, const std::vector<int>& counts,
                                          const clientlines::Shape& shape) {
    std::vector<std::string> others;
    // A client not seen yet starts at 0 through operator[].
    std::map<int, int> next;  // per client: the index its next line must have
    size_t faults = 0;
    for (const std::string& line : lines) {
        int client = 0;
        int index = 0;
        if (line.compare(0, 7, "client ") != 0) {
            others.push_back(line);
            continue;
        }
        bool known = clientlines::Parse(line, client, index) && client >= 1 &&
                     client <= static_cast<int>(counts.size());
        // Rebuilding the line from its parsed numbers exposes a cut or joined line whose start
        // still parses.
        bool whole = known && line == clientlines::Line(client, index, shape);
        bool inOrder = known && index == next[client];
        if (!(whole && inOrder) && faults++ < kMaxReportedFaults) {
            ADD_FAILURE() << "client line not whole, joined or out of place (length " << line.size()
                          << ", expected index " << (known ? next[client] : -1) << "): " << line.substr(0, 60);
        }
        if (known)
            next[client] = index + 1;
    }
    for (size_t i = 0; i < counts.size(); ++i) {
        int client = static_cast<int>(i) + 1;
        // Catches a missing tail, which leaves no gap: with 5 due and 0 to 3 seen, next is 4.
        if (counts[i] > 0) {
            EXPECT_EQ(next[client], counts[i]) << "lines of client " << client << " that arrived";
        }
    }
    return others;
}

} // namespace servertest
