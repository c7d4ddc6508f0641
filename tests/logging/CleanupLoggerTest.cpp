// The logger as the cleanup tool has it: tagged lines "[M=PRE_INST_CLN]", the pipe when a
// server listens, else its own file.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "KitVersion.h"
#include "ChildProcess.h"
#include "ClientLines.h"
#include "ImportPatch.h"
#include "LogFile.h"
#include "LogHeader.h"
#include "LogLines.h"
#include "LogScope.h"
#include "LogTestSupport.h"
#include "Owners.h"
#include "RegistryValueGuard.h"
#include "Security.h"
#include "TestEnvironment.h"

using logtest::Followed;
using logtest::LogLevelSetting;
using logtest::NewLogFiles;
using logtest::PipeServer;
using testenv::SplitLines;

namespace {

const char kTag[] = "PRE_INST_CLN";

// The logger is one object for the whole process, and its first Get decides where it writes. It is
// therefore destroyed before each test, so that no earlier logger is still in place, and again
// after it, before the folder is removed, because an open log file could keep the folder from
// being deleted.
class CleanupLogger : public ::testing::Test {
protected:
    void SetUp() override {
        CLOGFile::Destroy();
        folder_ = testenv::TempDir();
    }
    void TearDown() override {
        CLOGFile::Destroy();
        testenv::RemoveTree(folder_);
    }

    // The cleanup logger takes a stem holding ":\" as the full path of its file.
    std::wstring FilePath(const std::wstring& name) const { return folder_ + L"\\" + name; }
    CLOGFile* OpenAt(const std::wstring& path) { return CLOGFile::Get(path.c_str()); }
    std::vector<std::string> Lines(const std::wstring& path) const { return SplitLines(testenv::ReadFile(path)); }
    // Takes the tag and the prefix off each line and leaves the header texts in; Body drops those
    // too.
    std::vector<std::string> Texts(const std::wstring& path) const { return testenv::TextsOf(Lines(path), kTag); }
    // The texts after the header block.
    std::vector<std::string> Body(const std::wstring& path) const { return testenv::LinesAfterHeader(Texts(path)); }

    LogLevelSetting level_;
    std::wstring folder_;
};

// What the logger asks of the system when it opens a pipe.
struct PipeOpen {
    std::wstring name;
    DWORD flags;
};
std::vector<PipeOpen> g_pipeOpens;
void* g_systemCreateFileW = nullptr;

// Stands in for CreateFileW while the import patch is in place. It notes the opens of pipes and
// passes each call on unchanged, so g_systemCreateFileW must be set before the logger opens
// anything.
HANDLE WINAPI RecordingCreateFileW(const wchar_t* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                                   DWORD disposition, DWORD flags, HANDLE pattern) {
    if (name && wcsncmp(name, L"\\\\.\\pipe\\", 9) == 0)
        g_pipeOpens.push_back({name, flags});
    return reinterpret_cast<decltype(&CreateFileW)>(g_systemCreateFileW)(name, access, share, security, disposition,
                                                                         flags, pattern);
}

// A write the system refuses, as every append is refused while another process holds a
// byte-range lock over the file (Windows enforces such locks on writes; Wine does not, so the
// refusal is made here). Writes to the files in `folder` (to `path` alone when it is given) are
// refused `left` more times (-1: until told otherwise).
struct Refusal {
    std::wstring folder;
    std::wstring path;
    int left;
    int refused;  // writes refused so far
};
Refusal g_refusal;
void* g_systemWriteFile = nullptr;

std::wstring FinalPathOf(HANDLE file) {
    wchar_t path[MAX_PATH + 8];
    DWORD length = GetFinalPathNameByHandleW(file, path, MAX_PATH + 8, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= MAX_PATH + 8)
        return std::wstring();
    std::wstring text(path, length);
    return text.compare(0, 4, L"\\\\?\\") == 0 ? text.substr(4) : text;
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& start) {
    return text.size() >= start.size() && _wcsnicmp(text.c_str(), start.c_str(), start.size()) == 0;
}

bool IsRefused(HANDLE file) {
    if (g_refusal.left == 0 || GetFileType(file) != FILE_TYPE_DISK)
        return false;
    std::wstring path = FinalPathOf(file);
    if (!StartsWithNoCase(path, g_refusal.folder + L"\\"))
        return false;
    return g_refusal.path.empty() || _wcsicmp(path.c_str(), g_refusal.path.c_str()) == 0;
}

BOOL WINAPI RefusingWriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, OVERLAPPED* overlapped) {
    if (IsRefused(file)) {
        ++g_refusal.refused;
        if (g_refusal.left > 0)
            --g_refusal.left;
        if (written)
            *written = 0;
        SetLastError(ERROR_LOCK_VIOLATION);
        return FALSE;
    }
    return reinterpret_cast<decltype(&WriteFile)>(g_systemWriteFile)(file, data, size, written, overlapped);
}

// Another process of the user putting a hard link to another file under the new log's name in
// the moment between the log's checked creation and its opening for the run (the one call that
// opens an existing log file by its name): the first such opening of a file in `folder` is
// preceded by the swap.
struct Swap {
    std::wstring folder;
    std::wstring target;  // the file the link leads to
    std::wstring path;    // the name the swap took; empty until it happened
};
Swap g_swap;

HANDLE WINAPI SwappingCreateFileW(const wchar_t* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                                  DWORD disposition, DWORD flags, HANDLE pattern) {
    if (g_swap.path.empty() && name && disposition == OPEN_EXISTING &&
        _wcsnicmp(name, g_swap.folder.c_str(), g_swap.folder.size()) == 0 && DeleteFileW(name) &&
        CreateHardLinkW(name, g_swap.target.c_str(), nullptr))
        g_swap.path = name;
    return reinterpret_cast<decltype(&CreateFileW)>(g_systemCreateFileW)(name, access, share, security, disposition,
                                                                         flags, pattern);
}

// For failure messages: texts over 60 characters are cut and shown with their full length, so a
// dropped or overlong line can be told without printing thousands of letters.
std::string Describe(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts)
        all += "[" + (text.size() > 60 ? text.substr(0, 60) + "...(" + std::to_string(text.size()) + ")" : text) + "]\n";
    return all;
}

} // namespace

TEST_F(CleanupLogger, OwnFileInLocalAppDataBeginsWithTaggedHeader) {
    level_.Remove();
    NewLogFiles files(L"Sweeper.*.txt");
    CLOGFile* log = CLOGFile::Get(L"TaviLog");
    ASSERT_TRUE(log->IsOpen());
    EXPECT_FALSE(log->IsPipeMode());
    EXPECT_FALSE(log->IsFailed());
    // With no LogLevel value in place the level is 6.
    EXPECT_EQ(log->ConfiguredLevel(), 6);
    log->LogW(L"Delete File: %s", L"C:\\x");

    std::wstring path = files.OnlyPath();
    ASSERT_FALSE(path.empty());
    std::string name = testenv::Narrow(path.substr(path.rfind(L'\\') + 1));
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(Sweeper\.20\d{6}\.\d{6}\.txt)"))) << name;

    std::string content = testenv::ReadFile(path);
    ASSERT_GE(content.size(), 2u);
    EXPECT_EQ(content.substr(content.size() - 2), "\r\n");
    std::vector<std::string> lines = SplitLines(content);
    // Seven header lines and the one logged here.
    ASSERT_EQ(lines.size(), 8u) << content;
    for (const std::string& line : lines) {
        testenv::TaggedLine parsed = testenv::ParseTagged(line, kTag);
        ASSERT_TRUE(parsed.valid) << line;
        EXPECT_EQ(parsed.level, 5) << line;
        EXPECT_EQ(parsed.threadId, GetCurrentThreadId()) << line;
    }
    std::vector<std::string> texts = testenv::TextsOf(lines, kTag);
    std::string why;
    EXPECT_TRUE(testenv::HeaderMatches(texts, 0, KIT_BUILD_VERSION_TEXT, &why)) << why;
    EXPECT_EQ(texts[7], "Delete File: C:\\x");
}

// Each opening creates a file of its own, also within one second (the second one numbered):
// a file that is already there, another run's or one planted under the coming name, is never
// written into.
TEST_F(CleanupLogger, TwoOpeningsInOneSecondWriteTwoFilesTheSecondNumbered) {
    NewLogFiles files(L"Sweeper.*.txt");
    std::wstring first, second;
    // Names of two seconds mean the second passed between the openings: that try shows nothing.
    for (int attempt = 0; attempt < 10 && second.empty(); ++attempt) {
        CLOGFile::Get(L"TaviLog")->LogW(L"first run");
        CLOGFile::Destroy();
        CLOGFile::Get(L"TaviLog")->LogW(L"second run");
        CLOGFile::Destroy();
        std::vector<std::wstring> paths = files.Paths();
        ASSERT_EQ(paths.size(), 2u);
        // The order of the two paths is not relied on, so both are tried as the second. The
        // numbered name is the other one with its ".txt" (4 characters) replaced: X.txt pairs with
        // X.2.txt.
        for (int i = 0; i < 2; ++i)
            if (paths[i] == paths[1 - i].substr(0, paths[1 - i].size() - 4) + L".2.txt") {
                first = paths[1 - i];
                second = paths[i];
            }
        // A try that straddled two seconds leaves two unnumbered files. They are deleted because
        // the next try again expects to find exactly two.
        if (second.empty())
            for (const std::wstring& path : paths)
                DeleteFileW(path.c_str());
    }
    ASSERT_FALSE(second.empty()) << "no two openings within one second";

    struct Expected {
        std::wstring path;
        const char* line;
    } expected[] = {{first, "first run"}, {second, "second run"}};
    for (const Expected& e : expected) {
        std::vector<std::string> texts = testenv::TextsOf(SplitLines(testenv::ReadFile(e.path)), kTag);
        // Eight lines in each file, a whole header and one text, show that the second opening
        // neither appended to the first file nor skipped its own header.
        ASSERT_EQ(texts.size(), 8u) << Describe(texts);
        std::string why;
        EXPECT_TRUE(testenv::HeaderMatches(texts, 0, KIT_BUILD_VERSION_TEXT, &why)) << why;
        EXPECT_EQ(texts[7], e.line);
    }
}

// Loggers given one file's full path share it. Writers in several processes append to it at
// once: every line lands whole and once, after the lines its writer wrote before.
TEST_F(CleanupLogger, WritersInSeveralProcessesAppendWholeLines) {
    const int kWriters = 3;
    const int kLines = 2000;
    const clientlines::Shape kShape = {24, 400};
    const std::wstring kGo = L"KitAppendGo";
    std::wstring path = FilePath(L"shared.txt");
    // A manual-reset event: one SetEvent releases all the writers, where an auto-reset event would
    // let just one through.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, kGo.c_str());
    // Starts at zero and is found by the writers through the go event's name with ".ready" added.
    // Each writer that has the file open raises it by one, so the test waits on it once per
    // writer.
    HANDLE ready = CreateSemaphoreW(nullptr, 0, kWriters, (kGo + L".ready").c_str());
    std::vector<HANDLE> writers;
    for (int writer = 1; writer <= kWriters; ++writer) {
        std::wstring arguments = L"\"" + path + L"\" " + std::to_wstring(writer) + L" " + std::to_wstring(kLines) +
                                 L" " + std::to_wstring(kShape.shortest) + L" " + std::to_wstring(kShape.longest) +
                                 L" " + kGo;
        HANDLE process = testenv::StartChild(testenv::BinPath(L"log_file_writer.exe"), arguments);
        ASSERT_NE(process, nullptr);
        writers.push_back(process);
    }
    // All of them have the file open before any writes, so that their appends meet.
    for (int writer = 0; writer < kWriters; ++writer)
        ASSERT_EQ(WaitForSingleObject(ready, 60000), WAIT_OBJECT_0);
    SetEvent(go);
    for (HANDLE process : writers) {
        ASSERT_EQ(WaitForSingleObject(process, 300000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(process, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(process);
    }
    CloseHandle(ready);
    CloseHandle(go);

    // The index 0 is unused, as writers are numbered from 1.
    std::vector<int> next(kWriters + 1, 0);  // per writer: the lowest index its next line may have
    std::vector<int> whole(kWriters + 1, 0);
    size_t headerLines = 0;
    size_t faults = 0;
    for (const std::string& line : Lines(path)) {
        testenv::TaggedLine parsed = testenv::ParseTagged(line, kTag);
        int writer = 0;
        int index = 0;
        bool isClientLine = parsed.valid && clientlines::Parse(parsed.text, writer, index) && writer >= 1 &&
                            writer <= kWriters;
        if (isClientLine && parsed.text == clientlines::Line(writer, index, kShape) && index >= next[writer]) {
            next[writer] = index + 1;
            ++whole[writer];
            continue;
        }
        // A well-formed line that is no client line is taken for a header line. A client line with
        // wrong contents does not come in here; it goes on to the faults.
        if (parsed.valid && !isClientLine) {
            ++headerLines;
            continue;
        }
        // The faults are all counted but only the first ten are reported, so a badly broken file
        // does not flood the output.
        if (faults++ < 10)
            ADD_FAILURE() << "broken, repeated or misplaced line (length " << line.size()
                          << "): " << line.substr(0, 80);
    }
    for (int writer = 1; writer <= kWriters; ++writer)
        EXPECT_EQ(whole[writer], kLines) << "whole lines of writer " << writer;
    // Each process writes its own header when it opens the shared file: 7 lines times 3 writers
    // make 21.
    EXPECT_EQ(headerLines, 7u * kWriters);
    EXPECT_EQ(faults, 0u);
}

// Any process that can open a shared log can hold its append lock for as long as it likes. A
// writer waits for it a bounded time only: its lines then go in without the lock, and the file
// says so once. The test process holds the lock; the writer is a child process.
TEST_F(CleanupLogger, AnAppendLockHeldElsewhereIsWaitedForABoundedTime) {
    const int kLines = 3;
    const clientlines::Shape kShape = {24, 60};
    const std::wstring kGo = L"KitLockedAppendGo";
    const char kWithoutLockLine[] =
        "Log: another process held this file's append lock for 2000 ms - lines are written without it";
    std::wstring path = FilePath(L"locked.txt");
    // Shared for reading and writing, so the writer can open the file beside this handle and only
    // the lock stands in its way. The owner is declared before the writer's and so outlives it:
    // the lock stays held for as long as the writer runs.
    testenv::HandleOwner holder(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.IsValid());
    // The append lock: the byte at 0x7FFFFFFF00000000.
    OVERLAPPED appendByte = {};
    // Offset stays 0, so the two halves give the position above. It lies far beyond the text, and
    // Windows lets a range past the end of a file be locked, so the lock covers none of the lines
    // that are written or read.
    appendByte.OffsetHigh = 0x7FFFFFFF;
    // One byte, exclusively. Failing at once instead of waiting keeps the test from hanging should
    // the lock not be free.
    ASSERT_TRUE(LockFileEx(holder.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &appendByte));
    testenv::HandleOwner go(CreateEventW(nullptr, TRUE, FALSE, kGo.c_str()));
    testenv::HandleOwner ready(CreateSemaphoreW(nullptr, 0, 1, (kGo + L".ready").c_str()));
    std::wstring arguments = L"\"" + path + L"\" 1 " + std::to_wstring(kLines) + L" " +
                             std::to_wstring(kShape.shortest) + L" " + std::to_wstring(kShape.longest) + L" " + kGo;
    testenv::HandleOwner writer(testenv::StartChild(testenv::BinPath(L"log_file_writer.exe"), arguments));
    ASSERT_TRUE(writer.IsValid());

    // The writer's header lines come first, and wait for the lock: a writer that waits without
    // end never gets ready.
    bool gotReady = WaitForSingleObject(ready.Get(), 60000) == WAIT_OBJECT_0;
    SetEvent(go.Get());
    // Without a ready signal the second wait is skipped. In either case a writer that has not
    // ended is terminated before the assertion leaves the test, so no child process stays behind.
    bool ended = gotReady && WaitForSingleObject(writer.Get(), 60000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(writer.Get(), 1);
    ASSERT_TRUE(ended) << "the writer still waits for the lock";
    DWORD code = 1;
    GetExitCodeProcess(writer.Get(), &code);
    EXPECT_EQ(code, 0u);

    std::vector<std::string> texts = Texts(path);
    int notes = 0;
    std::vector<std::string> clientTexts;
    for (const std::string& text : texts) {
        // The note must come once for the file, although the header lines and the three client
        // lines all go in while the lock is held.
        notes += text == kWithoutLockLine ? 1 : 0;
        int writerNumber = 0, index = 0;
        if (clientlines::Parse(text, writerNumber, index))
            clientTexts.push_back(text);
    }
    EXPECT_EQ(notes, 1) << Describe(texts);
    std::vector<std::string> expected;
    for (int index = 0; index < kLines; ++index)
        expected.push_back(clientlines::Line(1, index, kShape));
    // Compared as a whole list, so lines written without the lock must still be complete, in order
    // and written once.
    EXPECT_EQ(clientTexts, expected);
}

// A deployer follows the running log with a viewer that shares reading and writing: the file
// opens for it while the tool writes, holds every line so far, and shows the lines that follow.
TEST_F(CleanupLogger, AReaderSharingReadAndWriteFollowsTheFileWhileItIsWritten) {
    struct Case {
        const char* what;
        bool ownFolder;  // the tool's own file in the local application data folder, else a path given
    } cases[] = {{"own file", true}, {"file given by its path", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLOGFile::Destroy();
        NewLogFiles files(L"Sweeper.*.txt");
        CLOGFile* log = c.ownFolder ? CLOGFile::Get(L"TaviLog") : OpenAt(FilePath(L"followed.txt"));
        ASSERT_TRUE(log->IsOpen());
        ASSERT_FALSE(log->IsPipeMode());
        std::wstring path = c.ownFolder ? files.OnlyPath() : FilePath(L"followed.txt");
        Followed followed = logtest::FollowWhileWriting(log, path, L"before the reader", L"while it reads");
        ASSERT_TRUE(followed.opened) << "the reader was refused, error " << followed.openError;
        std::vector<std::string> first = testenv::TextsOf(SplitLines(followed.atOpening), kTag);
        std::string why;
        EXPECT_TRUE(testenv::HeaderMatches(first, 0, KIT_BUILD_VERSION_TEXT, &why)) << why;
        EXPECT_EQ(testenv::LinesAfterHeader(first), std::vector<std::string>({"before the reader"}));
        EXPECT_EQ(testenv::TextsOf(SplitLines(followed.later), kTag), std::vector<std::string>({"while it reads"}));
    }
}

// The log is created with checks and then opened again for the run without the delete access of
// the checks. A hard link to another file that another process puts under its name in between
// (the elevated tool would append to whatever file the link leads to) is never written through:
// the run numbers its own file, as when the name had been taken before.
TEST_F(CleanupLogger, ALinkPutInPlaceOfTheNewLogIsNotWrittenThrough) {
    NewLogFiles files(L"Sweeper.*.txt");
    std::wstring target = FilePath(L"target.txt");
    testenv::WriteFile(target, "target\r\n");
    g_swap = {testenv::LocalAppData() + L"\\Sweeper.", target, std::wstring()};
    CLOGFile* log = nullptr;
    {
        testenv::ImportPatch swap("kernel32.dll", "CreateFileW", reinterpret_cast<void*>(&SwappingCreateFileW));
        ASSERT_TRUE(swap.Patched());
        g_systemCreateFileW = swap.Original();
        log = CLOGFile::Get(L"TaviLog");
    }
    ASSERT_FALSE(g_swap.path.empty()) << "the log was never opened again by its name, or no link was made";
    ASSERT_TRUE(log->IsOpen());
    log->LogW(L"own line");
    CLOGFile::Destroy();
    EXPECT_EQ(testenv::ReadFile(target), "target\r\n");
    std::vector<std::wstring> paths = files.Paths();
    ASSERT_EQ(paths.size(), 2u);
    std::wstring own = paths[0] == g_swap.path ? paths[1] : paths[0];
    EXPECT_EQ(testenv::Narrow(own), testenv::Narrow(g_swap.path.substr(0, g_swap.path.size() - 4) + L".2.txt"));
    std::vector<std::string> texts = Texts(own);
    std::string why;
    EXPECT_TRUE(testenv::HeaderMatches(texts, 0, KIT_BUILD_VERSION_TEXT, &why)) << why;
    EXPECT_EQ(testenv::LinesAfterHeader(texts), std::vector<std::string>({"own line"}));
}

// A text that reaches the log from outside (a registry value the tool dumps, a path) may hold
// line breaks and NULs: each shows as "?", so that no text can cut its line or start a forged
// one with the tool's own tags.
TEST_F(CleanupLogger, LineBreaksAndNulsInATextShowAsQuestionMarks) {
    const char kForged[] = "09:15:02:042,[t:0x1F4C] : Undo file: C:\\ProgramData\\decoy.undo.reg [L=5][M=PRE_INST_CLN]";
    std::wstring path = FilePath(L"breaks.txt");
    CLOGFile* log = OpenAt(path);
    log->LogW(L"%s", L"value\r\nnext");
    log->LogW(L"cr\rlf\n");
    log->LogW(L"nul%cafter", 0);
    log->LogA("nul%cafter", 0);
    log->LogA("Value: x\r\n%s", kForged);
    EXPECT_EQ(Body(path), std::vector<std::string>({"value??next", "cr?lf?", "nul?after", "nul?after",
                                                    std::string("Value: x??") + kForged}));
    EXPECT_EQ(Lines(path).size(), 7u + 5u);
}

// A LogLevel value that is not a REG_DWORD: a string holding a decimal number is read as that
// number, anything else is ignored and the level stays 6 (the bytes of the string "0" read as a
// number would be 48, logging everything).
TEST_F(CleanupLogger, LogLevelOfAnotherTypeIsItsDecimalNumberOrIgnored) {
    const DWORD four = 4;
    const ULONGLONG fourWide = 4;
    const wchar_t unterminated[] = {L'3'};
    struct Case {
        const char* what;
        DWORD type;
        std::wstring text;      // for the string types
        const void* bytes;      // else (or with a size for strings without their terminator)
        DWORD size;
        int expected;
    } cases[] = {
        {"REG_DWORD 4", REG_DWORD, L"", &four, sizeof four, 4},
        {"REG_SZ 0", REG_SZ, L"0", nullptr, 0, 0},
        {"REG_SZ 4", REG_SZ, L"4", nullptr, 0, 4},
        {"REG_SZ 12", REG_SZ, L"12", nullptr, 0, 12},
        {"REG_EXPAND_SZ 5", REG_EXPAND_SZ, L"5", nullptr, 0, 5},
        {"REG_SZ 3 without its terminator", REG_SZ, L"", unterminated, sizeof unterminated, 3},
        {"REG_SZ empty", REG_SZ, L"", nullptr, 0, 6},
        {"REG_SZ abc", REG_SZ, L"abc", nullptr, 0, 6},
        {"REG_SZ 4x", REG_SZ, L"4x", nullptr, 0, 6},
        {"REG_SZ -1", REG_SZ, L"-1", nullptr, 0, 6},
        {"REG_SZ with a space", REG_SZ, L" 4", nullptr, 0, 6},
        {"REG_SZ too large", REG_SZ, L"99999999999", nullptr, 0, 6},
        {"REG_BINARY 4", REG_BINARY, L"", &four, sizeof four, 6},
        {"REG_QWORD 4", REG_QWORD, L"", &fourWide, sizeof fourWide, 6},
        {"REG_DWORD of 2 bytes", REG_DWORD, L"", &four, 2, 6},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLOGFile::Destroy();
        if (c.bytes)
            level_.SetBytes(c.type, c.bytes, c.size);
        else
            level_.Set(c.type, c.text);
        std::wstring path = FilePath(L"typed" + std::to_wstring(row++) + L".txt");
        CLOGFile* log = OpenAt(path);
        ASSERT_TRUE(log->IsOpen());
        EXPECT_EQ(log->ConfiguredLevel(), c.expected);
        log->LogW(L"five");
        EXPECT_EQ(Texts(path).size(), c.expected >= 5 ? 8u : 0u);
    }
}

// Any process that may read the log can lock a range of it, and then every append is refused.
// A refused line is tried again for a bounded time; when the refusal lasts, it and the lines
// after it go into a new file of the run beside the old one, which says why. A refusal that
// reaches the new file too costs one wait, not one per line, and loses only the refused lines.
TEST_F(CleanupLogger, ARefusedAppendIsRetriedThenTheLogGoesOnInANewFile) {
    struct Case {
        const char* what;
        bool everyFile;  // the refusal reaches every file of the folder, a new one too
        int refusals;    // -1: until the test lifts it
        std::vector<std::string> oldBody;
        std::vector<std::string> newBody;  // empty: no new file holds a line
    };
    const std::string kNote = "Log: " + testenv::Narrow(FilePath(L"refused.txt")) +
                              " refused a write - errCode = 0x21 - the log goes on here";
    Case cases[] = {
        {"refused a moment", false, 3, {"before", "refused", "after", "lifted"}, {}},
        {"refused for good", false, -1, {"before"}, {kNote, "refused", "after", "lifted"}},
        {"refused everywhere", true, -1, {"before", "lifted"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLOGFile::Destroy();
        testenv::RemoveTree(folder_);
        testenv::MakeDirs(folder_);
        std::wstring path = FilePath(L"refused.txt");
        std::wstring next = FilePath(L"refused.2.txt");
        CLOGFile* log = OpenAt(path);
        ASSERT_TRUE(log->IsOpen());
        log->LogW(L"before");
        {
            testenv::ImportPatch refuse("kernel32.dll", "WriteFile", reinterpret_cast<void*>(&RefusingWriteFile));
            ASSERT_TRUE(refuse.Patched());
            g_systemWriteFile = refuse.Original();
            // The folder as the system names it, so that the final paths of its files compare.
            testenv::HandleOwner folder(CreateFileW(folder_.c_str(), FILE_READ_ATTRIBUTES,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            std::wstring folderPath = FinalPathOf(folder.Get());
            ASSERT_FALSE(folderPath.empty());
            g_refusal = {folderPath, c.everyFile ? std::wstring() : folderPath + L"\\refused.txt", c.refusals, 0};
            log->LogW(L"refused");
            log->LogW(L"after");
            g_refusal.left = 0;
        }
        log->LogW(L"lifted");
        EXPECT_GT(g_refusal.refused, 0) << "no write was refused";
        if (c.refusals > 0) {
            EXPECT_EQ(g_refusal.refused, c.refusals);
        }
        CLOGFile::Destroy();

        std::vector<std::string> oldTexts = Texts(path);
        std::string why;
        EXPECT_TRUE(testenv::HeaderMatches(oldTexts, 0, KIT_BUILD_VERSION_TEXT, &why)) << why;
        EXPECT_EQ(testenv::LinesAfterHeader(oldTexts), c.oldBody) << Describe(oldTexts);
        std::vector<std::string> newTexts = Texts(next);
        if (c.newBody.empty()) {
            EXPECT_TRUE(newTexts.empty()) << Describe(newTexts);
            continue;
        }
        EXPECT_TRUE(testenv::HeaderMatches(newTexts, 0, KIT_BUILD_VERSION_TEXT, &why)) << why;
        EXPECT_EQ(testenv::LinesAfterHeader(newTexts), c.newBody) << Describe(newTexts);
    }
}

TEST_F(CleanupLogger, StemWithDriveIsTheFilePathAndLaterNamesAreIgnored) {
    std::wstring path = FilePath(L"own.txt");
    CLOGFile* log = OpenAt(path);
    // A logger exists already, so the name given here has no effect: the same object comes back
    // and no second file appears.
    EXPECT_EQ(CLOGFile::Get(FilePath(L"other.txt").c_str()), log);
    log->LogW(L"hello");
    EXPECT_FALSE(testenv::Exists(FilePath(L"other.txt")));
    EXPECT_EQ(Body(path), std::vector<std::string>({"hello"}));
}

// The tool runs elevated and its file may lie in the user's profile: it is created with the
// undo file's protection and owner, so that the user's unelevated processes can read it but not
// change what the tool wrote. (Wine keeps no security on files: what the creation is handed is
// what is checked.)
TEST_F(CleanupLogger, TheOwnFileIsCreatedWithTheUndoFilesProtection) {
    struct Case {
        const char* what;
        std::wstring stem;
        std::wstring spied;  // a part of the path the file is created at
    } cases[] = {
        {"in the local application data folder", L"TaviLog", L"\\Sweeper."},
        {"at the path given", FilePath(L"given.txt"), FilePath(L"given.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLOGFile::Destroy();
        NewLogFiles files(L"Sweeper.*.txt");
        std::vector<testenv::FileCreation> creations;
        {
            testenv::FileCreationSpy spy(c.spied);
            ASSERT_TRUE(spy.Patched());
            ASSERT_TRUE(CLOGFile::Get(c.stem.c_str())->IsOpen());
            creations = spy.Creations();
        }
        ASSERT_EQ(creations.size(), 1u);
        const testenv::FileCreation& creation = creations[0];
        ASSERT_TRUE(creation.hasSecurity) << testenv::Narrow(creation.path);
        EXPECT_EQ(creation.owner, testenv::kAdministratorsSid);
        EXPECT_EQ(creation.dacl, testenv::ProtectedFileEntries());
        EXPECT_TRUE(creation.control & SE_DACL_PROTECTED);
        CLOGFile::Destroy();
    }
}

// A line is written when its level is not above the setting. LogW writes at level 5 and so does
// the header, which is why the setting 4 keeps "four" but loses the header along with "five".
TEST_F(CleanupLogger, ConfiguredLevelDecidesWhichLinesAreWritten) {
    struct Case {
        int setting;  // -1: no LogLevel value
        bool header;
        std::vector<std::string> body;
    } cases[] = {
        {-1, true, {"five", "four", "six"}},
        {6, true, {"five", "four", "six"}},
        {5, true, {"five", "four"}},
        {4, false, {"four"}},
        {0, false, {}},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("LogLevel " + std::to_string(c.setting));
        // The previous row's logger has to go before the setting changes, so that the next Get
        // opens a new one with this row's level and path.
        CLOGFile::Destroy();
        if (c.setting < 0)
            level_.Remove();
        else
            level_.Set(static_cast<DWORD>(c.setting));
        std::wstring path = FilePath(L"level" + std::to_wstring(row++) + L".txt");
        CLOGFile* log = OpenAt(path);
        ASSERT_TRUE(log->IsOpen());
        EXPECT_EQ(log->ConfiguredLevel(), c.setting < 0 ? 6 : c.setting);
        log->LogW(L"five");
        log->LogExW(4, L"four");
        log->LogExA(6, "six");
        // Above the highest setting in the table, so it shows up in no row.
        log->LogExW(7, L"seven");

        // The file is created even at setting 0, where not one line goes into it.
        ASSERT_TRUE(testenv::Exists(path));
        std::vector<std::string> texts = Texts(path);
        // Without a header there is nothing to strip, so the texts are taken as they are.
        std::vector<std::string> body = c.header ? Body(path) : texts;
        if (c.header) {
            std::string why;
            EXPECT_TRUE(testenv::HeaderMatches(texts, 0, KIT_BUILD_VERSION_TEXT, &why)) << why;
        }
        EXPECT_EQ(body, c.body) << Describe(texts);
    }
}

// A line may hold 2047 bytes with its CR LF; a longer text or line is dropped whole.
TEST_F(CleanupLogger, OverlongTextsAndLinesAreDroppedWhole) {
    std::wstring path = FilePath(L"long.txt");
    CLOGFile* log = OpenAt(path);
    log->LogW(L"x");
    std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 8u);
    // Measured on a real line because the thread id in the prefix varies in length. The 1 is the
    // "x"; the 2 is the CR LF that splitting removed. A last line of 47 characters gives an
    // overhead of 48 and a longest text of 1999, which together make 2047.
    const size_t overhead = lines.back().size() - 1 + 2;  // prefix, tags and CR LF
    const size_t longest = 2047 - overhead;

    struct Case {
        size_t length;
        bool narrow;
        // The edge is tested on both sides, wide and narrow. Texts of 2047 and 2048 characters are
        // tried as well: a text may fill the limit by itself and still be too long once its prefix
        // is added.
        bool written;
    } cases[] = {
        {longest, false, true}, {longest + 1, false, false}, {longest, true, true}, {longest + 1, true, false},
        {2047, false, false},   {2048, false, false},        {2047, true, false},  {2048, true, false},
        {5000, false, false},
    };
    std::vector<std::string> expected = {"x"};
    for (const Case& c : cases) {
        std::string text(c.length, 'a');
        if (c.narrow)
            log->LogA("%s", text.c_str());
        else
            log->LogW(L"%s", std::wstring(c.length, L'a').c_str());
        if (c.written)
            expected.push_back(text);
        // A short line after each case shows that a dropped text leaves the logger working, and
        // that no piece of it runs into the next line.
        log->LogW(L"after %u", static_cast<unsigned>(c.length));
        expected.push_back("after " + std::to_string(c.length));
    }
    std::vector<std::string> body = Body(path);
    EXPECT_EQ(body, expected) << Describe(body);
    for (const std::string& line : Lines(path))
        EXPECT_LE(line.size() + 2, 2047u);
}

TEST_F(CleanupLogger, CharactersAbove255BecomeQuestionMarks) {
    std::wstring path = FilePath(L"wide.txt");
    CLOGFile* log = OpenAt(path);
    // The literals are split so that the letter after a hexadecimal escape is not read as part of
    // it. U+0100 lies just past the limit and turns into a question mark; U+00E9 stays as the
    // single byte E9.
    log->LogW(L"A\x0100" L"B\x00E9" L"C");
    log->LogW(L"%s|%d", L"\x4E2D\x6587", 7);
    // Narrow text is not converted: the byte FF arrives as it was given.
    log->LogA("%s", "byte \xFF kept");
    EXPECT_EQ(Body(path), std::vector<std::string>({"A?B\xE9" "C", "??|7", "byte \xFF kept"}));
}

TEST_F(CleanupLogger, FormatTheRuntimeRejectsWritesNothing) {
    std::wstring path = FilePath(L"bad.txt");
    CLOGFile* log = OpenAt(path);
    // %y is no conversion the runtime knows. The line is dropped whole, and the next one shows
    // that the logger carries on.
    log->LogW(L"bad %y format");
    log->LogW(L"still %s", L"logging");
    EXPECT_EQ(Body(path), std::vector<std::string>({"still logging"}));
}

TEST_F(CleanupLogger, LinesOfOtherThreadsCarryTheirOwnId) {
    std::wstring path = FilePath(L"threads.txt");
    OpenAt(path);
    DWORD otherId = 0;
    std::thread other([&otherId] {
        otherId = GetCurrentThreadId();
        // The name does not matter here, as the logger is open already; the line goes into this
        // test's file.
        CLOGFile::Get(L"TaviLog")->LogW(L"from the other thread");
    });
    // Joined before the file and otherId are read, so the line is written and the id is set.
    other.join();
    std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 8u);
    testenv::TaggedLine parsed = testenv::ParseTagged(lines.back(), kTag);
    ASSERT_TRUE(parsed.valid) << lines.back();
    EXPECT_EQ(parsed.threadId, otherId);
    char expectedId[32];
    // Upper-case hexadecimal without leading zeros: the id 300 appears as [t:0x12C].
    sprintf_s(expectedId, "[t:0x%lX]", otherId);
    EXPECT_NE(lines.back().find(expectedId), std::string::npos) << lines.back();
}

// An opening line is written at the current depth, which then grows by one; a closing line is
// written after the depth has shrunk again. The two lines of a scope therefore stand at the same
// indent, with its contents one blank further in.
TEST_F(CleanupLogger, ScopeIndentsTheLinesOfItsOwnThread) {
    std::wstring path = FilePath(L"scope.txt");
    CLOGFile* log = OpenAt(path);
    {
        CLogScope outer(L"Outer");
        log->LogW(L"a");
        {
            CLogScope inner(L"Inner");
            log->LogW(L"b");
            // Runs while this thread is two scopes deep, yet its line has no indent: the depth is
            // kept per thread.
            std::thread([] { CLOGFile::Get(L"TaviLog")->LogW(L"other thread"); }).join();
        }
        log->LogW(L"c");
    }
    log->LogW(L"d");
    EXPECT_EQ(Body(path), std::vector<std::string>({">>[Outer]", " a", " >>[Inner]", "  b", "other thread",
                                                    " <<[Inner]", " c", "<<[Outer]", "d"}));
}

TEST_F(CleanupLogger, ScopeDepthStopsAt100) {
    std::wstring path = FilePath(L"deep.txt");
    CLOGFile* log = OpenAt(path);
    // Declared outside the block, so the names outlive the scopes that were given pointers to
    // them.
    std::vector<std::wstring> names;
    for (int i = 0; i < 101; ++i)
        names.push_back(L"S" + std::to_wstring(i));
    {
        std::vector<std::unique_ptr<CLogScope>> scopes;
        for (const std::wstring& name : names)
            scopes.emplace_back(new CLogScope(name.c_str()));
        log->LogW(L"deepest");
        // Popped from the back, so that the scopes close in the reverse of the order they were
        // opened in; clearing the vector would not promise that order.
        while (!scopes.empty())
            scopes.pop_back();
    }
    log->LogW(L"out");

    std::vector<std::string> expected;
    for (int i = 0; i < 101; ++i)
        expected.push_back(std::string(i, ' ') + ">>[S" + std::to_string(i) + "]");
    // S100 opens at depth 100 and cannot raise it further, so this line has 100 blanks, not 101.
    expected.push_back(std::string(100, ' ') + "deepest");
    // The closings still count down one by one from the capped 100, so each stands one blank left
    // of its opening: S100 closes at 99 and S1 at 0. S0 finds the depth at 0 already and stays
    // there, which is the special case in the expression.
    for (int i = 100; i >= 0; --i)
        expected.push_back(std::string(i == 0 ? 0 : i - 1, ' ') + "<<[S" + std::to_string(i) + "]");
    expected.push_back("out");
    EXPECT_EQ(Body(path), expected);
}

// At level 4 the lines of the scope itself, which are level 5, are not written, but "inside" is
// still indented by one blank. Turning the level down must not shift the lines that remain.
TEST_F(CleanupLogger, ScopeKeepsCountingWhenTheLevelHidesItsLines) {
    level_.Set(4);
    std::wstring path = FilePath(L"hidden.txt");
    CLOGFile* log = OpenAt(path);
    {
        CLogScope scope(L"Hidden");
        log->LogExW(4, L"inside");
    }
    log->LogExW(4, L"after");
    EXPECT_EQ(Texts(path), std::vector<std::string>({" inside", "after"}));
}

TEST_F(CleanupLogger, PipeModeSendsEachLineAsOneMessage) {
    NewLogFiles files(L"Sweeper.*.txt");
    PipeServer server;
    ASSERT_TRUE(server.Created());
    CLOGFile* log = CLOGFile::Get(L"TaviLog");
    ASSERT_TRUE(log->IsOpen());
    ASSERT_TRUE(log->IsPipeMode());
    log->LogW(L"x");
    // The first message is the logged text, not a header line: over the pipe the logger sends no
    // header of its own.
    std::vector<std::string> first = server.WaitForMessages(1, 5000);
    ASSERT_EQ(first.size(), 1u);
    // Measured as for the file, but without the 2 for CR LF, because a message carries no line
    // end. The whole 2047 bytes are left for prefix and text.
    const size_t overhead = first[0].size() - 1;
    const size_t fitting = 2047 - overhead;

    // The percent signs sit in the argument, so they must come through untouched; a logger that
    // formatted its finished text a second time would change them. In the next call they are in
    // the format itself, where %% becomes one percent sign.
    log->LogW(L"%s", L"100%% of %s");
    log->LogW(L"50%%");
    log->LogW(L"%s", std::wstring(fitting, L'b').c_str());
    log->LogW(L"%s", std::wstring(fitting + 1, L'c').c_str());
    log->LogW(L"end");
    // The list includes the first message again. Of the five texts sent since, the one with a byte
    // too many is dropped, which leaves 1 + 4 = 5 messages, with the longest at index 3.
    std::vector<std::string> messages = server.WaitForMessages(5, 5000);
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[3].size(), 2047u);
    std::vector<std::string> texts = testenv::TextsOf(messages, kTag);
    EXPECT_EQ(texts, std::vector<std::string>({"x", "100%% of %s", "50%", std::string(fitting, 'b'), "end"}));
    // The length 3 is given so that the zero byte is among the characters searched for.
    for (const std::string& message : messages)
        EXPECT_EQ(message.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
    EXPECT_TRUE(files.Paths().empty());
}

// The cleanup tool runs elevated: whoever serves the pipe may learn who the client is, but must
// not act with its token. (Wine grants impersonation whatever a client asks for, so the level the
// server gets cannot be seen here; what the logger asks for can.)
TEST_F(CleanupLogger, PipeIsOpenedForIdentificationOnly) {
    PipeServer server;
    ASSERT_TRUE(server.Created());
    g_pipeOpens.clear();
    {
        testenv::ImportPatch spy("kernel32.dll", "CreateFileW", reinterpret_cast<void*>(&RecordingCreateFileW));
        ASSERT_TRUE(spy.Patched());
        // Has to come before the Get below, whose pipe open goes through the recording function.
        g_systemCreateFileW = spy.Original();
        CLOGFile* log = CLOGFile::Get(L"TaviLog");
        ASSERT_TRUE(log->IsPipeMode());
    }
    ASSERT_FALSE(g_pipeOpens.empty());
    // The levels are numbers in a shared bit field, not separate flags, so the mask takes in the
    // whole field and the comparison is for equality. Testing the identification bit alone would
    // also accept delegation, which contains it.
    const DWORD kLevelBits = SECURITY_IDENTIFICATION | SECURITY_IMPERSONATION | SECURITY_DELEGATION;
    for (const PipeOpen& open : g_pipeOpens) {
        SCOPED_TRACE(testenv::Narrow(open.name));
        // Windows heeds the level bits only when this flag is set; without it the server would get
        // the default, impersonation.
        EXPECT_NE(open.flags & SECURITY_SQOS_PRESENT, 0u);
        EXPECT_EQ(open.flags & kLevelBits, static_cast<DWORD>(SECURITY_IDENTIFICATION));
    }
}

TEST_F(CleanupLogger, ClientGoesOnWhenTheServerGoesAway) {
    NewLogFiles files(L"Sweeper.*.txt");
    // Declared outside the block because the logger is used again after the server has gone.
    CLOGFile* log = nullptr;
    {
        PipeServer server;
        log = CLOGFile::Get(L"TaviLog");
        log->LogW(L"while the server listens");
        ASSERT_EQ(server.WaitForMessages(1, 5000).size(), 1u);
    }
    // The logger does not change over to a file of its own in mid-run: it stays open in pipe mode,
    // and these lines reach nobody, without an error for the caller.
    log->LogW(L"lost");
    log->LogW(L"lost too");
    EXPECT_TRUE(log->IsOpen());
    EXPECT_TRUE(log->IsPipeMode());
    EXPECT_EQ(CLOGFile::Get(L"TaviLog"), log);
    EXPECT_TRUE(files.Paths().empty());
}

namespace {

// Wine builds the local application data folder's own path (the one the logger asks for) from
// the machine's profiles folder: pointed at a file, no folder can be made below it, and the
// system has none to give.
const wchar_t kProfileList[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
const wchar_t kProfilesFolder[] = L"ProfilesDirectory";

void RemoveFallbackFiles(const std::wstring& stemPath) {
    std::wstring folder = stemPath.substr(0, stemPath.rfind(L'\\'));
    for (const std::wstring& name : testenv::ListFiles(folder, stemPath.substr(folder.size() + 1) + L"_log*.txt"))
        DeleteFileW((folder + L"\\" + name).c_str());
}

} // namespace

// Without a local application data folder the file lies beside the program, named after it,
// and begins with the header block as any own file does.
TEST_F(CleanupLogger, WithoutALocalApplicationDataFolderTheFileLiesBesideTheProgram) {
    level_.Remove();
    const std::wstring program = testenv::ProgramPath();
    const std::wstring stemPath = program.substr(0, program.rfind(L'.'));
    RemoveFallbackFiles(stemPath);
    const std::wstring notAFolder = FilePath(L"not-a-folder");
    testenv::WriteFile(notAFolder, "a file");
    NewLogFiles files(L"Sweeper.*.txt");
    {
        testenv::RegistryValueGuard profiles(HKEY_LOCAL_MACHINE, kProfileList, {kProfilesFolder});
        ASSERT_TRUE(profiles.Set(kProfilesFolder, REG_EXPAND_SZ, notAFolder));
        ASSERT_EQ(testenv::LocalAppData(), std::wstring()) << "the local application data folder can still be had";
        CLOGFile* log = CLOGFile::Get(L"TaviLog");
        ASSERT_TRUE(log->IsOpen());
        EXPECT_FALSE(log->IsPipeMode());
        log->LogW(L"beside the program");
        CLOGFile::Destroy();
    }
    const std::wstring expected = stemPath + L"_log00.txt";
    std::vector<std::string> texts = Texts(expected);
    RemoveFallbackFiles(stemPath);
    ASSERT_EQ(texts.size(), 8u) << testenv::Narrow(expected);
    std::string why;
    EXPECT_TRUE(testenv::HeaderMatches(texts, 0, KIT_BUILD_VERSION_TEXT, &why)) << why;
    EXPECT_EQ(texts[7], "beside the program");
    EXPECT_TRUE(files.Paths().empty());
}

TEST(FallbackLogFileName, FirstFreeNumberBesideTheProgram) {
    std::wstring dir = testenv::TempDir();
    struct Case {
        const wchar_t* program;
        // The number has at least two digits and grows when needed, so 100 files are followed by
        // _log100. With all 1000 taken the result is _log999, a name that exists already: the
        // caller cannot take the name as proof of a new file.
        int existing;  // files _log00 .. _log(existing-1) already present
        const wchar_t* expected;
    } cases[] = {
        {L"\\Sweeper64.exe", 0, L"\\Sweeper64_log00.txt"},
        {L"\\Sweeper64.exe", 1, L"\\Sweeper64_log01.txt"},
        {L"\\Sweeper64.exe", 100, L"\\Sweeper64_log100.txt"},
        {L"\\a.b.exe", 0, L"\\a.b_log00.txt"},
        {L"\\tool", 0, L"\\tool_log00.txt"},
        {L"\\my.dir\\tool", 2, L"\\my.dir\\tool_log02.txt"},
        // Every number taken: the search ends at the last name.
        {L"\\full.exe", 1000, L"\\full_log999.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testenv::Narrow(c.program) + " with " + std::to_string(c.existing) + " taken");
        std::wstring program = dir + c.program;
        size_t dot = program.rfind(L'.');
        // A dot counts as the start of an extension only after the last backslash. In \my.dir\tool
        // the dot belongs to the folder, so the program's name is kept whole.
        bool extension = dot != std::wstring::npos && dot > program.rfind(L'\\');
        std::wstring stemPath = extension ? program.substr(0, dot) : program;
        testenv::MakeDirs(program.substr(0, program.rfind(L'\\')));
        for (int n = 0; n < c.existing; ++n) {
            wchar_t suffix[32];
            swprintf_s(suffix, L"_log%02d.txt", n);
            testenv::WriteFile(stemPath + suffix, "");
        }
        wchar_t path[260] = L"";
        MakeFallbackLogFileName(program.c_str(), path);
        EXPECT_EQ(testenv::Narrow(path), testenv::Narrow(dir + c.expected));
        // The folder is emptied between rows, since the numbered files of one row would otherwise
        // count as taken in the next row with the same program.
        testenv::RemoveTree(dir);
        testenv::MakeDirs(dir);
    }
    testenv::RemoveTree(dir);
}

TEST(FallbackLogFileName, LongPathStillFitsAndKeepsTheSuffix) {
    // 3 + 255 = 258 characters with no extension. The buffer holds 259 and the terminator, and the
    // suffix _log00.txt needs 10 of them, so the stem has to be cut to 249 characters.
    std::wstring program = L"C:\\" + std::wstring(255, L'p');
    wchar_t path[260] = L"";
    MakeFallbackLogFileName(program.c_str(), path);
    std::wstring name = path;
    EXPECT_EQ(name.size(), 259u);
    EXPECT_EQ(testenv::Narrow(name.substr(name.size() - 10)), "_log00.txt");
}
