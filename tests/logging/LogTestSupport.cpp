#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "LogFile.h"
#include "TestEnvironment.h"

namespace logtest {

const wchar_t kPipeName[] = L"\\\\.\\pipe\\HESK_Tavi_IP1";

namespace {

const wchar_t kSettingsKey[] = L"SOFTWARE\\Orvane Corporation\\Orvane Tavi";
const wchar_t kLogLevelValue[] = L"LogLevel";
const DWORD kPipeBuffer = 8192;

class Key {
public:
    Key() : key_(nullptr) {}
    ~Key() {
        if (key_)
            RegCloseKey(key_);
    }
    HKEY* Address() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_;
};

} // namespace

LogLevelSetting::LogLevelSetting() : hadValue_(false), previous_(0), createdKey_(false) {
    Key key;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Address(),
                        &disposition) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot create the settings key";
        return;
    }
    createdKey_ = disposition == REG_CREATED_NEW_KEY;
    DWORD size = sizeof previous_;
    hadValue_ = RegQueryValueExW(key.Get(), kLogLevelValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&previous_),
                                 &size) == ERROR_SUCCESS;
}

LogLevelSetting::~LogLevelSetting() {
    if (hadValue_)
        Set(previous_);
    else
        Remove();
    if (createdKey_)
        RegDeleteKeyW(HKEY_CURRENT_USER, kSettingsKey);
}

void LogLevelSetting::Set(DWORD level) {
    Key key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS, key.Address()), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.Get(), kLogLevelValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level),
                             sizeof level),
              ERROR_SUCCESS);
}

void LogLevelSetting::Remove() {
    Key key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS, key.Address()) == ERROR_SUCCESS)
        RegDeleteValueW(key.Get(), kLogLevelValue);
}

NewLogFiles::NewLogFiles(const std::wstring& pattern)
    : pattern_(pattern), before_(testenv::ListFiles(testenv::LocalAppData(), pattern)) {}

NewLogFiles::~NewLogFiles() {
    // The logger holds its file open without delete sharing; it must let go first.
    CLOGFile::Destroy();
    for (const std::wstring& path : Paths())
        DeleteFileW(path.c_str());
}

std::vector<std::wstring> NewLogFiles::Paths() const {
    std::vector<std::wstring> paths;
    std::wstring folder = testenv::LocalAppData();
    for (const std::wstring& name : testenv::ListFiles(folder, pattern_))
        if (std::find(before_.begin(), before_.end(), name) == before_.end())
            paths.push_back(folder + L"\\" + name);
    return paths;
}

std::wstring NewLogFiles::OnlyPath() const {
    std::vector<std::wstring> paths = Paths();
    EXPECT_EQ(paths.size(), 1u) << "new files of " << testenv::Narrow(pattern_);
    return paths.empty() ? std::wstring() : paths.front();
}

std::string NewLogFiles::ReadOnly() const {
    std::wstring path = OnlyPath();
    return path.empty() ? std::string() : testenv::ReadFile(path);
}

PipeServer::PipeServer() : thread_(nullptr), connected_(0), gone_(0) {
    InitializeCriticalSection(&lock_);
    pipe_ = CreateNamedPipeW(kPipeName, PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                             kPipeBuffer, kPipeBuffer, 0, nullptr);
    if (pipe_ == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot create the log pipe, error " << GetLastError();
        return;
    }
    thread_ = CreateThread(nullptr, 0, &PipeServer::Run, this, 0, nullptr);
}

PipeServer::~PipeServer() {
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
        if (!ok && error != ERROR_MORE_DATA) {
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

std::vector<std::string> PipeServer::WaitForMessages(size_t count, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        EnterCriticalSection(&lock_);
        std::vector<std::string> copy = messages_;
        LeaveCriticalSection(&lock_);
        if (copy.size() >= count || GetTickCount() - start > timeoutMs)
            return copy;
        Sleep(10);
    }
}

bool PipeServer::WaitForClientGone(DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!gone_) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(10);
    }
    return true;
}

bool PipeServer::ClientConnected() { return connected_ != 0; }

bool PipeServer::ProbeIsFirstClient(const std::string& message, DWORD timeoutMs) {
    HANDLE probe = CreateFileW(kPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

TaggedLine ParseTagged(const std::string& line, const std::string& moduleTag) {
    static const std::regex shape(R"(^\d\d:\d\d:\d\d:\d{3},\[t:0x([0-9A-F]+)\] : (.*) \[L=(-?\d+)\]\[M=([^\]]*)\]$)");
    TaggedLine parsed;
    std::smatch match;
    if (!std::regex_match(line, match, shape) || match[4].str() != moduleTag)
        return parsed;
    parsed.valid = true;
    parsed.threadId = std::stoul(match[1].str(), nullptr, 16);
    parsed.text = match[2].str();
    parsed.level = std::stoi(match[3].str());
    return parsed;
}

std::vector<std::string> TextsOf(const std::vector<std::string>& lines, const std::string& moduleTag) {
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
        TaggedLine parsed = ParseTagged(line, moduleTag);
        texts.push_back(parsed.valid ? parsed.text : "<bad>");
    }
    return texts;
}

bool HeaderMatches(const std::vector<std::string>& texts, size_t first, const std::string& version,
                   std::string* why) {
    if (texts.size() < first + 7) {
        *why = "fewer than seven header lines";
        return false;
    }
    char process[32];
    std::snprintf(process, sizeof process, "ProcessID: 0x%lx", static_cast<unsigned long>(GetCurrentProcessId()));
    const std::string rule(53, '=');
    const std::string expected[7] = {
        rule,
        R"(Log set to file on \d\d\.\d\d\.\d{4}, at \d\d:\d\d:\d\d:\d{3})",
        "",
        R"(Compile time : [A-Z][a-z]{2} [ \d]\d \d{4} \d\d:\d\d:\d\d)",
        process,
        "Tavi Build Version # " + version,
        rule,
    };
    for (int i = 0; i < 7; ++i) {
        const std::string& text = texts[first + i];
        bool ok = (i == 1 || i == 3) ? std::regex_match(text, std::regex(expected[i]))
                : i == 2             ? text == "Executable: " + testenv::Narrow(ProgramPath())
                                     : text == expected[i];
        if (!ok) {
            *why = "header line " + std::to_string(i + 1) + " reads \"" + text + "\"";
            return false;
        }
    }
    return true;
}

std::wstring ProgramPath() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

} // namespace logtest
