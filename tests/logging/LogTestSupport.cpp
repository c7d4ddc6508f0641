/*
 * Sets up what the logger tests share: a known LogLevel, a record of the log files a test adds,
 * and a one-client pipe server. A fixture starts without a logger or level value, and file
 * tracking compares a folder listing taken at construction with later ones. The pipe server's
 * thread gathers messages under a lock, while the test thread polls copies of them and two
 * interlocked flags. Build the file tracker before the logger opens its file, or that file counts
 * as old.
 */
#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FollowingReader.h"
#include "LogFile.h"
#include "LogPipe.h"
#include "ProductPlaces.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

namespace logtest {

namespace {

const DWORD kPipeBuffer = 8192;
const DWORD kPollMs = 10;

} // namespace

LogLevelSetting::LogLevelSetting()
    : guard_(HKEY_CURRENT_USER, testenv::kUserSettingsKey, {testenv::kLogLevelValue}) {}

void LogLevelSetting::Set(DWORD level) { guard_.Set(testenv::kLogLevelValue, level); }

void LogLevelSetting::Set(DWORD type, const std::wstring& text) { guard_.Set(testenv::kLogLevelValue, type, text); }

void LogLevelSetting::SetBytes(DWORD type, const void* data, DWORD size) {
    guard_.Set(testenv::kLogLevelValue, 0u);  // the key exists, and the guard knows what to put back
    // Written past the guard so that type and size reach the registry exactly as given, even when
    // they do not fit each other.
    LONG result = RegSetKeyValueW(HKEY_CURRENT_USER, testenv::kUserSettingsKey, testenv::kLogLevelValue, type, data,
                                  size);
    EXPECT_EQ(result, ERROR_SUCCESS) << "cannot set LogLevel";
}

void LogLevelSetting::Remove() { guard_.Remove(testenv::kLogLevelValue); }

// The logger goes first, so the next Get builds a new one with no level value set. The guard in
// level_ puts the user's value back only when the fixture is destroyed, after TearDown.
void LoggerTest::SetUp() {
    CLOGFile::Destroy();
    level_.Remove();
}

void LoggerTest::TearDown() { CLOGFile::Destroy(); }

NewLogFiles::NewLogFiles(const std::wstring& pattern) : NewLogFiles(testenv::LocalAppData(), pattern) {}

NewLogFiles::NewLogFiles(const std::wstring& folder, const std::wstring& pattern)
    : folder_(folder), pattern_(pattern), before_(testenv::ListFiles(folder, pattern)) {}

NewLogFiles::~NewLogFiles() {
    // The logger holds its file open without delete sharing; it must let go first.
    CLOGFile::Destroy();
    for (const std::wstring& path : Paths())
        DeleteFileW(path.c_str());
}

std::vector<std::wstring> NewLogFiles::Paths() const {
    std::vector<std::wstring> paths;
    // Files are told apart by name alone: one that was there before and has since grown is not
    // reported.
    for (const std::wstring& name : testenv::ListFiles(folder_, pattern_))
        if (std::find(before_.begin(), before_.end(), name) == before_.end())
            paths.push_back(folder_ + L"\\" + name);
    return paths;
}

std::wstring NewLogFiles::OnlyPath() const {
    std::vector<std::wstring> paths = Paths();
    // A wrong count fails the test but does not stop it: with none the result is empty, with
    // several it is the first listed.
    EXPECT_EQ(paths.size(), 1u) << "new files of " << testenv::Narrow(pattern_);
    return paths.empty() ? std::wstring() : paths.front();
}

std::string NewLogFiles::ReadOnly() const {
    std::wstring path = OnlyPath();
    return path.empty() ? std::string() : testenv::ReadFile(path);
}

Followed FollowWhileWriting(CLOGFile* log, const std::wstring& path, const wchar_t* before, const wchar_t* after) {
    log->LogW(L"%s", before);
    testenv::FollowingReader reader(path);
    // Braced initializers run left to right, so this first read ends before the second line is
    // logged, and `later` holds only what followed.
    Followed followed = {reader.IsOpen(), reader.OpenError(), reader.ReadMore(), std::string()};
    log->LogW(L"%s", after);
    followed.later = reader.ReadMore();
    return followed;
}

PipeServer::PipeServer() : thread_(nullptr), connected_(0), gone_(0) {
    // Made before the pipe can fail, because the destructor deletes the lock in either case.
    InitializeCriticalSection(&lock_);
    pipe_ = CreateNamedPipeW(testenv::kPipeName, PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                             1, kPipeBuffer, kPipeBuffer, 0, nullptr);
    if (pipe_ == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot create the log pipe, error " << GetLastError();
        return;
    }
    thread_ = CreateThread(nullptr, 0, &PipeServer::Run, this, 0, nullptr);
}

PipeServer::~PipeServer() {
    // The thread uses the pipe and the lock, so it must end before either is released. One cancel
    // may fall between two blocking calls and hit nothing, hence the repeat every 20 ms.
    if (thread_) {
        // The thread blocks in ConnectNamedPipe or ReadFile; cancel until it has gone.
        while (WaitForSingleObject(thread_, 20) == WAIT_TIMEOUT)
            CancelSynchronousIo(thread_);
        CloseHandle(thread_);
    }
    if (pipe_ != INVALID_HANDLE_VALUE)
        CloseHandle(pipe_);
    DeleteCriticalSection(&lock_);
}

DWORD WINAPI PipeServer::Run(void* self) {
    static_cast<PipeServer*>(self)->Serve();
    return 0;
}

void PipeServer::Serve() {
    if (!ConnectNamedPipe(pipe_, nullptr)) {
        DWORD error = GetLastError();
        // ERROR_NO_DATA: a client came and closed its end before this thread got to wait.
        if (error == ERROR_NO_DATA) {
            InterlockedExchange(&connected_, 1);
            InterlockedExchange(&gone_, 1);
        }
        // ERROR_PIPE_CONNECTED means the client arrived before the wait began, and its messages
        // can still be read.
        if (error != ERROR_PIPE_CONNECTED)
            return;
    }
    InterlockedExchange(&connected_, 1);
    std::vector<char> buffer(kPipeBuffer);
    std::string pending;
    for (;;) {
        DWORD got = 0;
        BOOL ok = ReadFile(pipe_, buffer.data(), kPipeBuffer, &got, nullptr);
        DWORD error = ok ? 0 : GetLastError();
        // A message longer than the buffer arrives in parts: 20000 bytes come as 8192 and 8192
        // with ERROR_MORE_DATA, then 3616 with success, and are stored as one message.
        if (!ok && error != ERROR_MORE_DATA) {
            // A read cancelled by the destructor ends the loop too, but does not count as the
            // client leaving.
            if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)
                InterlockedExchange(&gone_, 1);
            return;
        }
        pending.append(buffer.data(), got);
        if (ok) {
            EnterCriticalSection(&lock_);
            messages_.push_back(pending);
            LeaveCriticalSection(&lock_);
            pending.clear();
        }
    }
}

// May return more than `count` messages, or fewer when the time runs out, so callers check the
// size.
std::vector<std::string> PipeServer::WaitForMessages(size_t count, DWORD timeoutMs) {
    std::vector<std::string> arrived;
    testenv::WaitUntil([&] {
        EnterCriticalSection(&lock_);
        arrived = messages_;
        LeaveCriticalSection(&lock_);
        return arrived.size() >= count;
    }, timeoutMs, kPollMs);
    return arrived;
}

bool PipeServer::WaitForClientGone(DWORD timeoutMs) {
    return testenv::WaitUntil([&] { return gone_ != 0; }, timeoutMs, kPollMs);
}

bool PipeServer::ClientConnected() { return connected_ != 0; }

// This uses up the server: the thread serves one client and never waits for another.
bool PipeServer::ProbeIsFirstClient(const std::string& message, DWORD timeoutMs) {
    HANDLE probe =
        CreateFileW(testenv::kPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool sent = WriteFile(probe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr) &&
                written == message.size();
    // Held open until the message is in: a client gone before the server's wait counts as no client.
    std::vector<std::string> received = sent ? WaitForMessages(1, timeoutMs) : std::vector<std::string>();
    CloseHandle(probe);
    return received == std::vector<std::string>({message});
}

} // namespace logtest
