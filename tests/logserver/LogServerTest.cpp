// The log server in this process, with real pipes and real client processes.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KitVersion.h"
#include "LogHeader.h"
#include "ChildProcess.h"
#include "ClientLines.h"
#include "FollowingReader.h"
#include "GtestSupport.h"
#include "LogPipe.h"
#include "OwnedHandle.h"
#include "ProcessStart.h"
#include "Quillmark.h"
#include "ServerRun.h"
#include "ServerTestKit.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

using namespace servertest;
using testenv::kPipeName;
using testenv::WaitForPipe;
using testenv::WaitUntil;

namespace {

const DWORD kClientPatienceMs = 300000;
const DWORD kPipePatienceMs = 10000;
using testenv::IsHeaderLine;
using testenv::IsStopTimingLine;
using testenv::kServerStopLines;
const char kCleanupLineEnd[] = " [L=5][M=PRE_INST_CLN]";
const char kLauncherLineEnd[] = " [L=5][M=MODULE]";
const clientlines::Shape kShortLines = {24, 200};

void ExpectHeaderAt(const std::vector<std::string>& lines, size_t at) {
    std::string why;
    EXPECT_TRUE(testenv::HeaderMatches(lines, at, KIT_BUILD_VERSION_TEXT, &why)) << why;
}

size_t CountWithoutStopTiming(const std::vector<std::string>& lines) {
    size_t count = 0;
    for (const std::string& line : lines)
        if (!IsStopTimingLine(line))
            ++count;
    return count;
}

void ExpectStopLinesLast(const std::vector<std::string>& lines) { EXPECT_THAT(lines, testenv::EndsWithServerStop()); }

bool IsServerLine(const std::string& line) {
    return line == kClientGone || line == testenv::kClientAlreadyConnected || line == kServerStopLines[0] ||
           line == kServerStopLines[1] || line == kServerStopLines[2] || IsStopTimingLine(line);
}



// The text of a line that the kit's logger sent: "hh:mm:ss:mmm,[t:0x<id>] : <text>" and the end
// given (the cleanup tool's level and tags by default); empty when the line is not one.
std::string KitLineText(const std::string& line, const std::string& lineEnd = kCleanupLineEnd) {
    unsigned int hour = 0, minute = 0, second = 0, milli = 0;
    unsigned long thread = 0;
    int textAt = 0;
    if (sscanf_s(line.c_str(), "%2u:%2u:%2u:%3u,[t:0x%lX] : %n", &hour, &minute, &second, &milli, &thread,
                 &textAt) != 5 ||
        textAt == 0)
        return std::string();
    if (line.size() < lineEnd.size() + static_cast<size_t>(textAt))
        return std::string();
    size_t end = line.size() - lineEnd.size();
    if (line.compare(end, std::string::npos, lineEnd) != 0)
        return std::string();
    return line.substr(static_cast<size_t>(textAt), end - static_cast<size_t>(textAt));
}

size_t CountStarting(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
}

LONGLONG FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string DatedName(const char* stem, const SYSTEMTIME& time) {
    char name[64];
    _snprintf_s(name, sizeof name, _TRUNCATE, "%s.%04u%02u%02u.%02u%02u%02u.txt", stem, time.wYear, time.wMonth,
                time.wDay, time.wHour, time.wMinute, time.wSecond);
    return name;
}

ULONGLONG WholeSeconds(const SYSTEMTIME& time) {
    FILETIME file = {};
    if (!SystemTimeToFileTime(&time, &file))
        return 0;
    ULARGE_INTEGER ticks;
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    return ticks.QuadPart / 10000000ULL;
}

// The time a "<stem>.<yyyymmdd>.<hhmmss>.txt" name carries, in whole seconds; 0 for another name.
ULONGLONG SecondsInName(const std::string& name, const char* stem) {
    SYSTEMTIME time = {};
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::string dated = name.rfind(std::string(stem) + ".", 0) == 0 ? name.substr(strlen(stem)) : std::string();
    if (sscanf_s(dated.c_str(), ".%4u%2u%2u.%2u%2u%2u.txt", &year, &month, &day, &hour, &minute, &second) != 6)
        return 0;
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    return DatedName(stem, time) == name ? WholeSeconds(time) : 0;
}

} // namespace

TEST(LogServerExports, PlainNamesAndVersion) {
    HMODULE module = GetModuleHandleW(L"Quillmark.dll");
    ASSERT_NE(module, nullptr);
    for (const char* name : {"StartLogger", "StopLogger", "GetLoggerVer", "GetLoggerFile"})
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    EXPECT_EQ(GetLoggerVer(), 3);
}

// The launcher asks the running server for its file's path: the file it really writes, numbered
// when the dated name was taken, and no path before the start, after the stop or into a buffer
// too small for it.
TEST(LogServerExports, LoggerFileIsTheFileTheServerWrites) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    LogFiles files(L"QuillmarkNamed");
    wchar_t path[MAX_PATH] = L"x";
    EXPECT_EQ(GetLoggerFile(path, MAX_PATH), 0) << "before the start";
    EXPECT_EQ(path[0], L'\0');
    // The dated names of this second and the next few are taken: the server numbers its file.
    SYSTEMTIME now;
    GetLocalTime(&now);
    for (int later = 0; later < 5; ++later)
        ASSERT_TRUE(testenv::WriteFile(
            testenv::LocalAppData() + L"\\" + testenv::DatedLogName(L"QuillmarkNamed", now, later), "taken\r\n"));
    StartLogger(L"QuillmarkNamed", 1);
    int length = GetLoggerFile(path, MAX_PATH);
    std::wstring named(path, length > 0 ? static_cast<size_t>(length) : 0);
    EXPECT_GT(length, 0);
    EXPECT_EQ(named.size(), wcslen(path));
    EXPECT_NE(named.find(L".2.txt"), std::wstring::npos) << testenv::Narrow(named);
    EXPECT_EQ(named.rfind(testenv::LocalAppData() + L"\\QuillmarkNamed.", 0), 0u) << testenv::Narrow(named);
    std::vector<std::string> lines = testenv::ReadLines(named);
    ASSERT_FALSE(lines.empty()) << testenv::Narrow(named) << " is not the file written";
    ExpectHeaderAt(lines, 0);
    EXPECT_EQ(GetLoggerFile(path, length), 0) << "no room for the terminator";
    EXPECT_EQ(path[0], L'\0');
    EXPECT_EQ(GetLoggerFile(path, length + 1), length);
    StopLogger();
    EXPECT_EQ(GetLoggerFile(path, MAX_PATH), 0) << "after the stop";
}

// Two programs logging through the kit's logger at the same time.
TEST(LogServerRun, TwoLoggingClientsShareOneFile) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    LogFiles ownFiles(L"Sweeper");  // where a client that missed the pipe would write
    ServerRun server(L"QuillmarkTwoClients");
    NamedEvent go(L"QuillmarkTwoClientsGo");
    const int kLines = 300;

    // One at a time onto the pipe, since a client that finds every instance busy logs elsewhere.
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    Client first(L"log 1 " + std::to_wstring(kLines) + L" " + go.Name());
    auto helloCount = [&] {
        size_t count = 0;
        for (const std::string& line : server.Files().Lines())
            count += KitLineText(line).find(" hello") != std::string::npos ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(WaitUntil([&] { return helloCount() == 1; }, kPipePatienceMs * 3));
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    Client second(L"log 2 " + std::to_wstring(kLines) + L" " + go.Name());
    ASSERT_TRUE(WaitUntil([&] { return helloCount() == 2; }, kPipePatienceMs * 3));
    go.Set();
    EXPECT_EQ(first.Wait(kClientPatienceMs), 0u);
    EXPECT_EQ(second.Wait(kClientPatienceMs), 0u);
    ASSERT_TRUE(server.WaitForLine(kClientGone, 2, kPipePatienceMs));
    server.Stop();

    std::vector<std::string> lines = server.Files().Lines();
    ExpectHeaderAt(lines, 0);
    ExpectStopLinesLast(lines);
    int next[3] = {-1, -1, -1};  // per client: -1 before its hello, then the next line's index
    size_t lastClientLine[3] = {0, 0, 0};
    std::vector<size_t> gone;
    for (size_t at = 7; at + 3 < lines.size(); ++at) {
        if (lines[at] == kClientGone) {
            gone.push_back(at);
            continue;
        }
        std::string text = KitLineText(lines[at]);
        int client = 0, index = 0;
        char expected[64];
        bool isLine = sscanf_s(text.c_str(), "client %d line %d", &client, &index) == 2;
        bool isHello = !isLine && sscanf_s(text.c_str(), "client %d hello", &client) == 1;
        ASSERT_TRUE((isLine || isHello) && (client == 1 || client == 2)) << "unexpected line: " << lines[at];
        if (isHello)
            _snprintf_s(expected, sizeof expected, _TRUNCATE, "client %d hello", client);
        else
            _snprintf_s(expected, sizeof expected, _TRUNCATE, "client %d line %d", client, next[client]);
        EXPECT_EQ(text, expected) << "line " << at;
        next[client] = isHello ? 0 : index + 1;
        lastClientLine[client] = at;
    }
    EXPECT_EQ(next[1], kLines);
    EXPECT_EQ(next[2], kLines);
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_GT(gone[0], std::min(lastClientLine[1], lastClientLine[2]));
    EXPECT_GT(gone[1], std::max(lastClientLine[1], lastClientLine[2]));
    EXPECT_TRUE(ownFiles.Names().empty());
}

// A deployer follows the unified log while the run goes on, with a viewer that shares reading and
// writing (the system's editor, "Get-Content -Wait"): the file opens for it while the server
// writes it, every line received so far is in it, and the lines that follow appear.
TEST(LogServerRun, AReaderFollowsTheLogWhileTheServerWritesIt) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    ServerRun server(L"QuillmarkFollowed");
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    PipeClient client;
    client.Write("before the reader");
    ASSERT_TRUE(server.WaitForLine("before the reader", 1, kPipePatienceMs));
    testenv::FollowingReader reader(server.Files().OnlyPath());
    ASSERT_TRUE(reader.IsOpen()) << "the reader was refused, error " << reader.OpenError();
    std::vector<std::string> first = testenv::SplitLines(reader.ReadMore());
    ExpectHeaderAt(first, 0);
    // A line of the server's own (a listener's, under a slow emulator) may stand beside the client's.
    ASSERT_GE(first.size(), 7u + 1u) << ::testing::PrintToString(first);
    EXPECT_NE(std::find(first.begin() + 7, first.end(), "before the reader"), first.end())
        << ::testing::PrintToString(first);
    client.Write("while it reads");
    ASSERT_TRUE(server.WaitForLine("while it reads", 1, kPipePatienceMs));
    EXPECT_THAT(reader.ReadMore(), ::testing::HasSubstr("while it reads\r\n"));
    reader.Close();
    client.Close();
    server.Stop();
}

// Clients that write faster than the server reads: every line once, whole, on its own line.
TEST(LogServerRun, ManyFastClientsLoseNoLine) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    ServerRun server(L"QuillmarkLoad");
    NamedEvent go(L"QuillmarkLoadGo");
    const int kClients = 6;
    const int kLines = 2500;
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    std::vector<std::unique_ptr<Client>> clients;
    for (int client = 1; client <= kClients; ++client)
        clients.emplace_back(new Client(RawArguments(client, kLines, clientlines::kVaried, go.Name())));
    go.Set();
    for (auto& client : clients)
        EXPECT_EQ(client->Wait(kClientPatienceMs), 0u);
    ASSERT_TRUE(server.WaitForLine(kClientGone, kClients, kPipePatienceMs * 3));
    server.Stop();

    std::vector<std::string> lines = server.Files().Lines();
    ExpectHeaderAt(lines, 0);
    ExpectStopLinesLast(lines);
    std::vector<std::string> others =
        CheckClientLines(lines, std::vector<int>(kClients, kLines), clientlines::kVaried);
    for (const std::string& line : others)
        EXPECT_TRUE(IsHeaderLine(line) || IsServerLine(line)) << "unexpected line: " << line.substr(0, 80);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(kClientGone)), kClients);
}

// A message longer than the read buffer is read to its end and written as one line.
TEST(LogServerRun, LongMessagesStayWhole) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    ServerRun server(L"QuillmarkLong");
    const clientlines::Shape kLong = {2048, 70000};
    const int kLines = 12;
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    Client client(RawArguments(1, kLines, kLong));
    EXPECT_EQ(client.Wait(kClientPatienceMs), 0u);
    ASSERT_TRUE(server.WaitForLine(kClientGone, 1, kPipePatienceMs));
    server.Stop();
    std::vector<std::string> others = CheckClientLines(server.Files().Lines(), {kLines}, kLong);
    EXPECT_EQ(CountWithoutStopTiming(others), 7u + 1u + 3u);  // header, the client's end, the stop
}

TEST(LogServerRun, KilledClientDoesNotDisturbTheOthers) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    ServerRun server(L"QuillmarkKilled");
    NamedEvent go(L"QuillmarkKilledGo");
    NamedEvent resume(L"QuillmarkKilledResume");
    NamedSemaphore paused(resume.Name() + L".ready");
    const int kLines = 4000;
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    // The two others stop halfway until the endless one has been killed: it dies while their
    // streams are open, whatever the pace of each.
    Client first(PausingRawArguments(1, kLines, clientlines::kVaried, go.Name(), kLines / 2, resume.Name()));
    Client second(PausingRawArguments(2, kLines, clientlines::kVaried, go.Name(), kLines / 2, resume.Name()));
    Client endless(RawArguments(3, 0, clientlines::kVaried, go.Name()));
    go.Set();
    ASSERT_TRUE(paused.Wait(kClientPatienceMs));
    ASSERT_TRUE(paused.Wait(kClientPatienceMs));
    // Kill mid-stream: once the endless client's own lines fill half a megabyte or so. Counted by
    // its own marker, not by the file's size, which the others' first halves fill alone.
    const size_t kEndlessLinesBeforeKill = 500;
    ASSERT_TRUE(WaitUntil([&] {
        return CountStarting(server.Files().Lines(), "client 3 line ") >= kEndlessLinesBeforeKill;
    }, kClientPatienceMs)) << "the endless client is not streaming";
    endless.Kill();
    resume.Set();
    EXPECT_EQ(first.Wait(kClientPatienceMs), 0u);
    EXPECT_EQ(second.Wait(kClientPatienceMs), 0u);
    // The two others' ends are logged. The killed client's end is logged too when it was killed
    // between writes; killed while blocked in a write on a full pipe, Wine 8 never reports its
    // end to the reader, whose read the stop then cancels. So its end line is not waited for:
    // it may come at any moment, during the stop as well.
    ASSERT_TRUE(server.WaitForLine(kClientGone, 2, kPipePatienceMs * 3));
    server.Stop();

    std::vector<std::string> lines = server.Files().Lines();
    std::vector<std::string> others = CheckClientLines(lines, {kLines, kLines, 0}, clientlines::kVaried);
    for (const std::string& line : others)
        EXPECT_TRUE(IsHeaderLine(line) || IsServerLine(line)) << "unexpected line: " << line.substr(0, 80);
    EXPECT_GT(CountStarting(lines, "client 3 "), 0u);
    size_t ends = CountStarting(lines, kClientGone);
    EXPECT_TRUE(ends == 2 || ends == 3) << ends << " client ends";
    std::vector<std::string> withoutEnds;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(withoutEnds),
                 [](const std::string& line) { return line != kClientGone; });
    ExpectStopLinesLast(withoutEnds);
}

// A foreign process holding the kit's pipe name (here a single instance of it, busy with a client
// of its own) neither makes the server fail nor keeps its run's clients out: the server serves a
// name of its own run, and they find it there.
TEST(LogServerRun, SquatterOnThePipeNameIsAvoided) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    LogFiles ownFiles(L"Sweeper");
    const int kLines = 20;
    OwnedHandle squatter(CreateNamedPipeW(kPipeName, PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE,
                                              1, 0, 0, 200, nullptr));
    ASSERT_TRUE(squatter.IsValid());
    OwnedHandle squattersClient(
        CreateFileW(kPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(squattersClient.IsValid());
    ServerRun server(L"QuillmarkSquatted");
    Client client(L"log 1 " + std::to_wstring(kLines));
    EXPECT_EQ(client.Wait(kClientPatienceMs), 0u) << "the client did not find its run's server";
    ASSERT_TRUE(server.WaitForLine(kClientGone, 1, kPipePatienceMs));
    server.Stop();

    std::vector<std::string> lines = server.Files().Lines();
    ExpectHeaderAt(lines, 0);
    ExpectStopLinesLast(lines);
    std::vector<std::string> expected = {"client 1 hello"};
    for (int index = 0; index < kLines; ++index)
        expected.push_back("client 1 line " + std::to_string(index));
    std::vector<std::string> texts;
    for (size_t at = 7; at < lines.size(); ++at) {
        if (IsServerLine(lines[at]))
            continue;
        texts.push_back(KitLineText(lines[at]));
        EXPECT_FALSE(texts.back().empty()) << "unexpected line: " << lines[at];
    }
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(kClientGone)), 1);
    EXPECT_TRUE(ownFiles.Names().empty());
}

// A cleanup tool whose parent runs no log server writes its own file, even while another
// process's server holds the kit's pipe name: none of its lines lands in another run's log.
TEST(LogServerRun, ClientWithoutItsRunsServerWritesItsOwnFile) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    LogFiles ownFiles(L"Sweeper");
    ServerRun server(L"QuillmarkForeign");
    const int kLines = 20;
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    // Started by a process of its own, so that its parent is not this server's process.
    Client client(L"child log 7 " + std::to_wstring(kLines));
    EXPECT_EQ(client.Wait(kClientPatienceMs), 3u) << "the client took another run's server for its own";
    server.Stop();

    for (const std::string& line : server.Files().Lines())
        EXPECT_EQ(line.find("client 7 "), std::string::npos) << line;
    std::vector<std::string> own = ownFiles.Lines();
    ASSERT_EQ(own.size(), 7u + 1u + kLines);
    EXPECT_EQ(KitLineText(own[7]), "client 7 hello");
    for (int index = 0; index < kLines; ++index)
        EXPECT_EQ(KitLineText(own[8 + index]), "client 7 line " + std::to_string(index));
}

namespace {

const wchar_t kRunVariable[] = L"HESK_TAVI_LOG_RUN";

// The run part this process hands to its children, set for one test and put back afterwards.
class HandedRunPart {
public:
    explicit HandedRunPart(const std::wstring& part) {
        wchar_t before[128] = {};
        had_ = GetEnvironmentVariableW(kRunVariable, before, 128) > 0;
        before_ = before;
        SetEnvironmentVariableW(kRunVariable, part.c_str());
    }
    ~HandedRunPart() { SetEnvironmentVariableW(kRunVariable, had_ ? before_.c_str() : nullptr); }

private:
    HandedRunPart(const HandedRunPart&);
    HandedRunPart& operator=(const HandedRunPart&);
    bool had_;
    std::wstring before_;
};

// One instance of a pipe name, taken by a client of this process: any other client finds the
// name busy.
struct BusyName {
    OwnedHandle server;
    OwnedHandle client;
    explicit BusyName(const std::wstring& name)
        : server(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 0,
                                  0, 200, nullptr)),
          client(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr)) {}
    bool Taken() const { return server.IsValid() && client.IsValid(); }
};

} // namespace

// A client whose run's server has every instance taken, also after a brief wait, tries no other
// server: knocking on another run's pipe would put a client's end into that run's log. It writes
// its own file.
TEST(LogServerRun, BusyServerOfItsRunKeepsAClientOffOtherServers) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    LogFiles ownFiles(L"Sweeper");
    NamedEvent quit(L"QuillmarkOtherRunQuit");
    Client otherRun(L"listen " + std::wstring(kPipeName) + L" " + quit.Name());
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    // The run-private name this process hands to its children, served here with its only
    // instance taken.
    std::wstring runPart = std::to_wstring(GetCurrentProcessId()) + L".0123456789abcdef0123456789abcdef";
    HandedRunPart handed(runPart);
    BusyName run(std::wstring(kPipeName) + L"." + runPart);
    ASSERT_TRUE(run.Taken());

    Client client(L"log 7 3");
    EXPECT_EQ(client.Wait(kClientPatienceMs), 3u) << "the client found a pipe";
    quit.Set();
    EXPECT_EQ(otherRun.Wait(kClientPatienceMs), 0u) << "the client knocked on another run's pipe";
    EXPECT_EQ(ownFiles.Lines().size(), 7u + 1u + 3u);
}

// Any process may create a pipe name before the server does. A run's own name cannot be taken
// in advance: it carries a random part besides the server's process id. Here the standard name
// and the name "<standard>.<process id>" of a launcher-to-be are both held (each a single instance
// taken by a client), before the launcher stand-in runs its first instruction: its server, its
// own logger and the cleanup-tool client it starts still find each other.
TEST(LogServerRun, NamesTakenBeforeTheRunStartsDoNotSilenceIt) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    LogFiles setupLogs(L"QuillmarkPlanted");
    LogFiles ownFiles(L"Sweeper");
    NamedEvent go(L"QuillmarkPlantedGo");
    NamedSemaphore ready(go.Name() + L".ready");
    NamedEvent stop(go.Name() + L".1.stop");
    BusyName standard(kPipeName);
    ASSERT_TRUE(standard.Taken());

    std::wstring program = testenv::BinPath(L"logserver_host.exe");
    std::wstring line = L"\"" + program + L"\" QuillmarkPlanted 1 5 " + go.Name() + L" 2";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    ASSERT_TRUE(testenv::StartProcess(program.c_str(), &line[0], FALSE, CREATE_SUSPENDED, nullptr, &startup, &started));
    OwnedHandle host(started.hProcess);
    OwnedHandle hostThread(started.hThread);
    BusyName guessed(std::wstring(kPipeName) + L"." + std::to_wstring(started.dwProcessId));
    EXPECT_TRUE(guessed.Taken());
    ResumeThread(hostThread.Get());

    bool gotReady = ready.Wait(kClientPatienceMs);
    go.Set();
    EXPECT_TRUE(gotReady) << "the launcher stand-in did not get ready";
    if (gotReady) {
        EXPECT_TRUE(WaitUntil([&] { return setupLogs.Count(kClientGone) == 1; }, kClientPatienceMs));
    }
    stop.Set();
    DWORD code = WAIT_TIMEOUT;
    if (WaitForSingleObject(host.Get(), kClientPatienceMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(host.Get(), &code);
    else
        TerminateProcess(host.Get(), 9);
    EXPECT_EQ(code, 0u) << "3: the launcher stand-in's logger or its client found no pipe";
    EXPECT_TRUE(ownFiles.Names().empty()) << "the client wrote its own file";
    std::vector<std::string> lines = setupLogs.Lines();
    size_t hostLines = 0, clientLines = 0;
    for (const std::string& each : lines) {
        hostLines += KitLineText(each, kLauncherLineEnd).rfind("host 1 ", 0) == 0 ? 1 : 0;
        clientLines += KitLineText(each).rfind("client 2 ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(hostLines, 1u + 5u);
    EXPECT_EQ(clientLines, 1u + 5u);
}

// Any local process may open the pipe and close it at once, over and over. A client that came and
// went before its listener began to wait (ConnectNamedPipe answers ERROR_NO_DATA) is no failure:
// the listener waits again at once, nothing is logged for it and no pause leaves the name
// without an instance; a real client still gets through afterwards. How often a visit falls
// before a wait is left to the threads here; ListenerBackOffTest puts one there every time.
TEST(LogServerRun, ClientsThatComeAndGoAtOnceDoNotSwitchTheServerOff) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    ServerRun server(L"QuillmarkComeAndGo");
    const int kVisits = 400;
    for (int visit = 0; visit < kVisits; ++visit) {
        ASSERT_TRUE(WaitForPipe(kPipePatienceMs)) << "the name was left without an instance after " << visit
                                                  << " visits";
        HANDLE pipe = CreateFileW(kPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            CloseHandle(pipe);
    }
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    Client client(RawArguments(1, 3, kShortLines));
    EXPECT_EQ(client.Wait(kClientPatienceMs), 0u);
    ASSERT_TRUE(server.WaitForLine(clientlines::Line(1, 2, kShortLines), 1, kPipePatienceMs));
    server.Stop();

    std::vector<std::string> lines = server.Files().Lines();
    EXPECT_EQ(CountStarting(lines, "LogServer: Failed to create pipe"), 0u);
    std::vector<std::string> others = CheckClientLines(lines, {3}, kShortLines);
    for (const std::string& line : others)
        EXPECT_TRUE(IsHeaderLine(line) || IsServerLine(line)) << "unexpected line: " << line.substr(0, 80);
}

// A connected client that writes nothing does not hold up the stop: its read is cancelled,
// its instance closed, and nothing is logged for it.
TEST(LogServerStop, QuietClientIsCancelled) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    ServerRun server(L"QuillmarkQuiet");
    NamedEvent quit(L"QuillmarkQuietQuit");
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    Client quiet(L"hold " + std::wstring(kPipeName) + L" 1 " + quit.Name());
    std::string firstLine = clientlines::Line(1, 0, {24, 60});
    ASSERT_TRUE(server.WaitForLine(firstLine, 1, kPipePatienceMs * 3));

    // Wherever its listener stands (in its next read or just before it), the stop ends it: a
    // listener that outlived the stop's wait would be reported after the stop lines, and the
    // file would not end with them.
    server.Stop();
    quit.Set();
    EXPECT_EQ(quiet.Wait(kClientPatienceMs), 4u) << "its next write must fail: the server closed its instance";

    std::vector<std::string> lines = server.Files().Lines();
    ExpectHeaderAt(lines, 0);
    ExpectStopLinesLast(lines);
    ASSERT_GE(lines.size(), 7u + 1u + 3u);
    EXPECT_EQ(lines[7], firstLine);
    // Only the listener that waits for the next client may have been caught before its wait
    // began; it is cancelled again and ends silently.
    for (size_t at = 9; at + 2 < lines.size(); ++at)
        EXPECT_EQ(lines[at], testenv::kNothingToCancel);
}

// Stopping while clients write: listeners inside a write finish it and end on their stop flag
// before the logger goes; nothing is logged after that (a late line would open a new logger
// with the default stem), and every client finds its pipe closed.
TEST(LogServerStop, StopWhileClientsWrite) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    LogFiles defaultFiles(L"TaviLog");
    ServerRun server(L"QuillmarkBusyStop");
    NamedEvent go(L"QuillmarkBusyStopGo");
    NamedSemaphore connected(go.Name() + L".ready");
    const int kClients = 4;
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    std::vector<std::unique_ptr<Client>> clients;
    for (int client = 1; client <= kClients; ++client)
        clients.emplace_back(new Client(RawArguments(client, 0, kShortLines, go.Name())));
    // Every client holds an instance before the stop can come: one still looking for the pipe
    // then would find none.
    for (int client = 1; client <= kClients; ++client)
        ASSERT_TRUE(connected.Wait(kClientPatienceMs));
    go.Set();
    std::wstring path = server.Files().OnlyPath();
    ASSERT_TRUE(WaitUntil([&] { return FileSize(path) > 256 * 1024; }, kClientPatienceMs));
    server.Stop();
    for (auto& client : clients)
        EXPECT_EQ(client->Wait(kClientPatienceMs), 4u) << "a client's writes must fail once the server stopped";
    EXPECT_TRUE(defaultFiles.Names().empty()) << "something was logged after the logger was destroyed";

    std::vector<std::string> lines = server.Files().Lines();
    std::vector<std::string> others = CheckClientLines(lines, std::vector<int>(kClients, 0), kShortLines);
    // Listeners that StopAll could not cancel (they were writing) end on their flag, before or
    // after the stop line.
    auto scope = std::find(others.begin(), others.end(), std::string(kServerStopLines[0]));
    auto stop = std::find(others.begin(), others.end(), std::string(kServerStopLines[2]));
    ASSERT_TRUE(scope != others.end() && stop != others.end() && scope < stop);
    for (auto line = others.begin(); line != scope; ++line)
        EXPECT_TRUE(IsHeaderLine(*line) || *line == testenv::kClientAlreadyConnected)
            << "unexpected line: " << *line;
    for (auto line = scope + 1; line != stop; ++line)
        EXPECT_TRUE(*line == kServerStopLines[1] || IsStopTimingLine(*line))
            << "unexpected line: " << *line;
    for (auto line = stop + 1; line != others.end(); ++line)
        EXPECT_EQ(*line, testenv::kStopEventSeen);
}

// The second stop finds no logger and makes a new one with the default stem.
TEST(LogServerStop, SecondStopWritesSmallTaviLogFile) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    LogFiles defaultFiles(L"TaviLog");
    ServerRun server(L"QuillmarkTwice");
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    server.Stop();
    EXPECT_TRUE(defaultFiles.Names().empty());
    StopLogger();

    std::vector<std::string> first = server.Files().Lines();
    ExpectHeaderAt(first, 0);
    EXPECT_EQ(CountWithoutStopTiming(first), 10u);
    ExpectStopLinesLast(first);
    std::vector<std::string> second = defaultFiles.Lines();
    ExpectHeaderAt(second, 0);
    EXPECT_EQ(CountWithoutStopTiming(second), 10u);
    ExpectStopLinesLast(second);
}

// Without force the "LogEnable" value decides; reading it creates the key.
TEST(LogServerStart, EnableValueDecidesWithoutForce) {
    struct Case {
        const char* what;
        bool key;
        int enable;  // -1: no value
        bool starts;
    };
    const Case cases[] = {
        {"no key", false, -1, false},
        {"LogEnable missing", true, -1, false},
        {"LogEnable 0", true, 0, false},
        {"LogEnable 1", true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigKey config;
        config.RemoveKey();
        if (c.key)
            config.CreateKey();
        if (c.enable >= 0)
            config.Set(L"LogEnable", static_cast<DWORD>(c.enable));
        LogFiles files(L"QuillmarkEnable");
        StartLogger(L"QuillmarkEnable", 0);
        // A declined start returns having started no thread: the pipe is there now or never.
        EXPECT_EQ(WaitForPipe(c.starts ? kPipePatienceMs : 0), c.starts);
        EXPECT_EQ(files.Names().size(), c.starts ? 1u : 0u);
        EXPECT_TRUE(ConfigKey::Exists());
        StopLogger();
    }
}

// Forced, the server starts without looking at the registry, and its file is named after the
// stem, the local date and the local time.
TEST(LogServerStart, ForcedStartNamesFileAfterStemDateAndTime) {
    ConfigKey config;
    config.RemoveKey();
    LogFiles files(L"TaviSetupLog");
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    StartLogger(L"TaviSetupLog", 1);
    GetLocalTime(&after);
    EXPECT_TRUE(WaitForPipe(kPipePatienceMs));
    StopLogger();
    std::vector<std::wstring> names = files.Names();
    ASSERT_EQ(names.size(), 1u);
    std::string name = testenv::Narrow(names[0]);
    ULONGLONG named = SecondsInName(name, "TaviSetupLog");
    EXPECT_TRUE(named != 0 && WholeSeconds(before) <= named && named <= WholeSeconds(after))
        << name << " was not named between " << DatedName("TaviSetupLog", before) << " and "
        << DatedName("TaviSetupLog", after);
    EXPECT_FALSE(ConfigKey::Exists());
}

// "LogLevel" below 5 silences the server, received lines included; 5 lets everything through.
TEST(LogServerLevel, LevelDecidesWhatIsWritten) {
    const DWORD levels[] = {4, 5};
    for (DWORD level : levels) {
        SCOPED_TRACE(level);
        ConfigKey config;
        config.Set(L"LogLevel", level);
        ServerRun server(L"QuillmarkLevel");
        ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
        // The client ends once the server has read all its lines; a listener busy with the
        // last one finishes it before the stop ends it.
        Client client(RawArguments(1, 20, kShortLines));
        EXPECT_EQ(client.Wait(kClientPatienceMs), 0u) << "the server accepts clients";
        if (level >= 5) {
            EXPECT_TRUE(server.WaitForLine(kClientGone, 1, kPipePatienceMs));
        }
        server.Stop();
        std::wstring path = server.Files().OnlyPath();
        if (level < 5) {
            EXPECT_EQ(FileSize(path), 0);
            continue;
        }
        std::vector<std::string> lines = server.Files().Lines();
        ExpectHeaderAt(lines, 0);
        EXPECT_EQ(CountWithoutStopTiming(CheckClientLines(lines, {20}, kShortLines)), 7u + 1u + 3u);
    }
}

namespace {

struct RunPlan {
    int host;
    int clients[2];
};

// "host 1 hello", "client 3 line 7": who spoke, and the line's index (-1 for the hello).
bool ParseSpeech(const std::string& text, std::string& speaker, int& index) {
    char who[16] = {};
    int id = 0;
    index = -1;
    bool isLine = sscanf_s(text.c_str(), "%15s %d line %d", who, 16u, &id, &index) == 3;
    bool isHello = !isLine && sscanf_s(text.c_str(), "%15s %d hello", who, 16u, &id) == 2;
    if (!isLine && !isHello)
        return false;
    speaker = std::string(who) + " " + std::to_string(id);
    std::string expected = speaker + (isLine ? " line " + std::to_string(index) : std::string(" hello"));
    return text == expected;
}

// One run's log: its header, then the lines of its launcher ("host", tagged as the launcher's)
// and of its two clients (tagged as the cleanup tool's), each once and in order, the ends of its
// two clients, and the stop lines last. Nothing else.
void ExpectLogOfRun(const std::vector<std::string>& lines, const RunPlan& run, int count) {
    ASSERT_GE(lines.size(), 7u);
    EXPECT_THAT(lines, testenv::OpensWithHeader(KIT_BUILD_VERSION_TEXT, testenv::HeaderOf::AnyProcess));
    ExpectStopLinesLast(lines);
    std::map<std::string, int> next;  // per speaker: the index its next line must have
    std::string host = "host " + std::to_string(run.host);
    next[host] = -1;
    for (int client : run.clients)
        next["client " + std::to_string(client)] = -1;
    size_t ends = 0;
    size_t faults = 0;
    for (size_t at = 7; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        if (line == kClientGone) {
            ++ends;
            continue;
        }
        if (IsServerLine(line))
            continue;
        std::string cleanupText = KitLineText(line);
        std::string launcherText = KitLineText(line, kLauncherLineEnd);
        std::string speaker;
        int index = -1;
        bool known = ParseSpeech(cleanupText.empty() ? launcherText : cleanupText, speaker, index) &&
                     next.count(speaker) == 1 && (speaker == host) == cleanupText.empty() && index == next[speaker];
        if (!known && faults++ < 10)
            ADD_FAILURE() << "line not of this run, or out of place: " << line.substr(0, 100);
        if (known)
            next[speaker] = index + 1;
    }
    for (const auto& speaker : next)
        EXPECT_EQ(speaker.second, count) << "lines of " << speaker.first;
    EXPECT_EQ(ends, 2u) << "ends of connections";
}

} // namespace

// A second launcher while one runs (a deployment retry, a double-click), both with their
// cleanup tools logging at once: each run's log holds its own run whole and nothing of the other,
// and carries the name its caller asked for, also when both start within one second.
TEST(LogServerRuns, TwoRunsAtOnceKeepTheirLogsApart) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    LogFiles setupLogs(L"TaviSetupLog");
    LogFiles defaultLogs(L"TaviLog");
    LogFiles ownFiles(L"Sweeper");
    const int kLines = 200;
    const RunPlan runs[] = {{1, {1, 2}}, {2, {3, 4}}};
    NamedEvent go(L"QuillmarkTwoRunsGo");
    NamedSemaphore hostReady(go.Name() + L".ready");
    std::vector<std::unique_ptr<NamedEvent>> stops;
    std::vector<std::unique_ptr<Client>> hosts;
    for (const RunPlan& run : runs) {
        std::wstring host = std::to_wstring(run.host);
        stops.emplace_back(new NamedEvent(go.Name() + L"." + host + L".stop"));
        hosts.emplace_back(new Client(L"TaviSetupLog " + host + L" " + std::to_wstring(kLines) + L" " + go.Name() +
                                          L" " + std::to_wstring(run.clients[0]) + L" " +
                                          std::to_wstring(run.clients[1]),
                                      L"logserver_host.exe"));
        // The first run's server holds the pipe name and its clients are connected before the
        // second run starts.
        ASSERT_TRUE(hostReady.Wait(kClientPatienceMs)) << "run " << run.host << " did not get ready";
    }
    go.Set();
    auto linesOf = [](const std::wstring& name) {
        return testenv::SplitLines(testenv::ReadFile(testenv::LocalAppData() + L"\\" + name));
    };
    auto ends = [&] {
        size_t count = 0;
        for (const std::wstring& name : setupLogs.Names())
            for (const std::string& line : linesOf(name))
                count += line == kClientGone ? 1 : 0;
        return count;
    };
    bool ended = WaitUntil([&] { return ends() >= 4; }, kClientPatienceMs);
    for (auto& stop : stops)
        stop->Set();
    for (auto& host : hosts)
        EXPECT_EQ(host->Wait(kClientPatienceMs), 0u);
    ASSERT_TRUE(ended);

    EXPECT_TRUE(defaultLogs.Names().empty()) << "a run's log is named after the default stem";
    EXPECT_TRUE(ownFiles.Names().empty()) << "a cleanup tool missed its run's server";
    std::vector<std::wstring> names = setupLogs.Names();
    ASSERT_EQ(names.size(), 2u);
    for (size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE("run " + std::to_string(runs[r].host));
        char process[32];
        _snprintf_s(process, sizeof process, _TRUNCATE, "ProcessID: 0x%lx", hosts[r]->ProcessId());
        std::vector<std::string> lines;
        for (const std::wstring& name : names) {
            std::vector<std::string> candidate = linesOf(name);
            if (candidate.size() > 4 && candidate[4] == process)
                lines = candidate;
        }
        ASSERT_FALSE(lines.empty()) << "no log begins with " << process;
        ExpectLogOfRun(lines, runs[r], kLines);
    }
}

namespace {

// Who said what, as (client, index) in the order found; the hello has index -1.
typedef std::map<int, std::vector<int>> Speech;

// Adds the client lines among `lines` (the kit's logger's lines, in a pipe or in a file) to
// `speech`; returns the lines that are no client line, for the caller to check.
std::vector<std::string> CollectSpeech(const std::vector<std::string>& lines, Speech& speech) {
    std::vector<std::string> others;
    for (const std::string& line : lines) {
        std::string text = KitLineText(line);
        std::string speaker;
        int index = -1;
        if (ParseSpeech(text, speaker, index) && speaker.rfind("client ", 0) == 0)
            speech[std::stoi(speaker.substr(7))].push_back(index);
        else
            others.push_back(text.empty() ? line : text);
    }
    return others;
}

} // namespace

// Loggers of the cleanup tool that reach the server at one moment. A logger that finds every
// instance of the pipe taken does not wait: it writes its own file instead. Each client's lines
// then stand whole and in order in one of the two places, and nowhere else.
TEST(LogServerRun, LoggersArrivingAtOnceKeepEveryLineOnce) {
    ConfigKey config;
    config.Remove(L"LogLevel");
    LogFiles ownFiles(L"Sweeper");
    ServerRun server(L"QuillmarkCrowd");
    NamedEvent go(L"QuillmarkCrowdGo");
    NamedSemaphore ready(go.Name() + L".ready");
    const int kClients = 12;
    const int kLines = 150;
    ASSERT_TRUE(WaitForPipe(kPipePatienceMs));
    std::vector<std::unique_ptr<Client>> clients;
    for (int client = 1; client <= kClients; ++client)
        clients.emplace_back(new Client(L"late " + std::to_wstring(client) + L" " + std::to_wstring(kLines) + L" " +
                                        go.Name()));
    for (int client = 1; client <= kClients; ++client)
        ASSERT_TRUE(ready.Wait(kClientPatienceMs)) << "a client did not get ready";
    go.Set();
    std::map<int, DWORD> codes;  // 0: its lines went into the pipe; 3: into its own file
    size_t piped = 0;
    for (int client = 1; client <= kClients; ++client) {
        codes[client] = clients[client - 1]->Wait(kClientPatienceMs);
        piped += codes[client] == 0 ? 1 : 0;
    }
    ASSERT_TRUE(server.WaitForLine(kClientGone, piped, kPipePatienceMs * 3));
    server.Stop();
    RecordProperty("clients through the pipe", static_cast<int>(piped));

    std::vector<std::string> lines = server.Files().Lines();
    ExpectHeaderAt(lines, 0);
    ExpectStopLinesLast(lines);
    Speech unified;
    for (const std::string& other : CollectSpeech(std::vector<std::string>(lines.begin() + 7, lines.end()), unified))
        EXPECT_TRUE(IsServerLine(other)) << "unexpected line in the unified log: " << other.substr(0, 100);
    EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), std::string(kClientGone))), piped);

    Speech own;
    size_t headers = 0;
    for (const std::wstring& name : ownFiles.Names()) {
        std::vector<std::string> fileLines = testenv::SplitLines(testenv::ReadFile(testenv::LocalAppData() + L"\\" + name));
        for (const std::string& other : CollectSpeech(fileLines, own)) {
            EXPECT_TRUE(IsHeaderLine(other)) << "unexpected line in " << testenv::Narrow(name) << ": " << other.substr(0, 100);
            headers += other.rfind("Log set to file on ", 0) == 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(headers, kClients - piped) << "header blocks in the clients' own files";

    std::vector<int> whole;
    for (int index = -1; index < kLines; ++index)
        whole.push_back(index);
    for (int client = 1; client <= kClients; ++client) {
        SCOPED_TRACE("client " + std::to_string(client));
        ASSERT_TRUE(codes[client] == 0 || codes[client] == 3) << "exit code " << codes[client];
        const Speech& where = codes[client] == 0 ? unified : own;
        const Speech& elsewhere = codes[client] == 0 ? own : unified;
        EXPECT_EQ(where.count(client) ? where.at(client) : std::vector<int>(), whole)
            << (codes[client] == 0 ? "in the unified log" : "in its own file");
        EXPECT_EQ(elsewhere.count(client), 0u) << "lines in both places";
    }
}
