#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Helpers of the logger tests: the LogLevel setting, the log folder, the log pipe and log lines.
namespace logtest {

extern const wchar_t kPipeName[];  // the log server's standard pipe name

// Sets or removes HKCU "SOFTWARE\Orvane Corporation\Orvane Tavi" "LogLevel" and puts back what
// was there before when it goes.
class LogLevelSetting {
public:
    LogLevelSetting();
    ~LogLevelSetting();
    void Set(DWORD level);
    void Remove();

private:
    LogLevelSetting(const LogLevelSetting&);
    LogLevelSetting& operator=(const LogLevelSetting&);
    bool hadValue_;
    DWORD previous_;
    bool createdKey_;
};

// The log files of one pattern (e.g. L"Sweeper.*.txt") that appear in the local application data
// folder during a test; deleted when the object goes, after the logger has been destroyed.
class NewLogFiles {
public:
    explicit NewLogFiles(const std::wstring& pattern);
    ~NewLogFiles();
    std::vector<std::wstring> Paths() const;  // full paths of the files made since construction
    std::string ReadOnly() const;             // the content of the one new file (fails unless one)
    std::wstring OnlyPath() const;

private:
    NewLogFiles(const NewLogFiles&);
    NewLogFiles& operator=(const NewLogFiles&);
    std::wstring pattern_;
    std::vector<std::wstring> before_;
};

// A log server stand-in: one message-mode instance of the log pipe, created at construction,
// and a thread that accepts one client and collects every message it writes.
class PipeServer {
public:
    PipeServer();
    ~PipeServer();
    bool Created() const { return pipe_ != INVALID_HANDLE_VALUE; }
    // Waits until `count` messages arrived (or the time is up) and returns what arrived.
    std::vector<std::string> WaitForMessages(size_t count, DWORD timeoutMs);
    bool WaitForClientGone(DWORD timeoutMs);  // a client connected and closed its end
    bool ClientConnected();
    // Connects to the instance as a client of its own and writes one message: true when that
    // message is the first the server received (false when the instance was taken or another
    // client's message came first).
    bool ProbeIsFirstClient(const std::string& message, DWORD timeoutMs);

private:
    PipeServer(const PipeServer&);
    PipeServer& operator=(const PipeServer&);
    static DWORD WINAPI Run(void* self);
    void Serve();

    HANDLE pipe_;
    HANDLE thread_;
    CRITICAL_SECTION lock_;
    std::vector<std::string> messages_;
    volatile LONG connected_;
    volatile LONG gone_;
};

// One tagged line "hh:mm:ss:mmm,[t:0x<id>] : <indent><text> [L=<level>][M=<tag>]".
struct TaggedLine {
    bool valid = false;
    unsigned long threadId = 0;
    std::string text;  // indentation included
    int level = 0;
};
TaggedLine ParseTagged(const std::string& line, const std::string& moduleTag);

// The text parts of a file's tagged lines, in order; a line that does not parse gives "<bad>".
std::vector<std::string> TextsOf(const std::vector<std::string>& lines, const std::string& moduleTag);

// The seven header lines' texts, with the parts that vary given as patterns.
bool HeaderMatches(const std::vector<std::string>& texts, size_t first, const std::string& version,
                   std::string* why);

std::wstring ProgramPath();

} // namespace logtest
