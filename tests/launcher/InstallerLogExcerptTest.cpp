#include "InstallerLogExcerpt.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "TestEnvironment.h"

// The lines of a failed installation's log that the launcher copies, read from files written as
// the Windows Installer writes them: UTF-16LE with a byte-order mark, or 8-bit text.

namespace {

typedef std::vector<std::string> Lines;

enum Encoding { kEightBit, kUtf16 };
const Encoding kEncodings[] = {kEightBit, kUtf16};
const char* Name(Encoding encoding) { return encoding == kUtf16 ? "UTF-16LE" : "8-bit"; }

const size_t kLineLimit = 1878;

// The file's bytes: each line ended by CR LF. In UTF-16 every byte of a line stands for the
// character of the same value, and "\x01\x04" pairs (see Cyrillic below) for U+0401 and so on.
std::string Encode(const Lines& lines, Encoding encoding, const char* lineEnd = "\r\n") {
    std::string text;
    for (const std::string& line : lines)
        text += line + lineEnd;
    if (encoding == kEightBit)
        return text;
    std::string wide = "\xFF\xFE";
    for (unsigned char c : text) {
        wide += static_cast<char>(c);
        wide += '\0';
    }
    return wide;
}

// Each log in a file of its own: a reader of the test may still hold the one before.
std::wstring WriteLog(const std::string& bytes) {
    static int number = 0;
    std::wstring path = testenv::TempDir() + L"\\installer" + std::to_wstring(++number) + L".log";
    EXPECT_TRUE(testenv::WriteFile(path, bytes));
    return path;
}

Lines ReadAll(const std::wstring& path, InstallerLogReader& reader) {
    Lines read;
    EXPECT_EQ(reader.Open(path.c_str()), static_cast<DWORD>(ERROR_SUCCESS));
    InstallerLogLine line;
    while (reader.Next(line))
        read.push_back(line.text);
    return read;
}

Lines Excerpt(const std::wstring& path) {
    InstallerLogReader reader(kLineLimit);
    EXPECT_EQ(reader.Open(path.c_str()), static_cast<DWORD>(ERROR_SUCCESS));
    InstallerLogExcerpt excerpt;
    InstallerLogLine line;
    while (reader.Next(line))
        excerpt.Add(line);
    return excerpt.Lines();
}

Lines Numbered(const std::string& stem, int count) {
    Lines lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back(stem + " " + std::to_string(i));
    return lines;
}

Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string Show(const Lines& lines) {
    std::string shown;
    for (const std::string& line : lines)
        shown += "\n    [" + line + "]";
    return shown;
}

// A verbose log of a failed installation as Windows writes it: the whole installation is the
// action INSTALL, inside it InstallFiles fails; the rollback and the property dump follow.
const Lines kStart = {
    "=== Verbose logging started: 1/3/2027  9:15:03  Build type: SHIP UNICODE 5.00.10011.00  Calling process: C:\\Windows\\system32\\msiexec.exe ===",
    "MSI (c) (1C:20) [09:15:03:120]: Resetting cached policy values",
    "Action start 9:15:04: INSTALL.",
    "Action start 9:15:04: CostInitialize.",
    "MSI (s) (A0:B4) [09:15:04:200]: Note: 1: 2205 2:  3: Error ",
    "Action ended 9:15:04: CostInitialize. Return value 1.",
};
const Lines kFailedAction = {
    "Action start 9:15:05: InstallFiles.",
    "MSI (s) (A0:B4) [09:15:05:300]: Executing op: FileCopy(SourceName=TaviApp.exe,DestName=TaviApp.exe)",
    "MSI (s) (A0:B4) [09:15:05:310]: Note: 1: 1309 2: 5 3: C:\\kit\\x64\\TaviApp.exe ",
    "Error 1309. Error reading from file: C:\\kit\\x64\\TaviApp.exe. Verify that the file exists and that you can access it.",
    "MSI (s) (A0:B4) [09:15:06:000]: Product: Orvane(R) Tavi -- Error 1309. Error reading from file.",
    "Action ended 9:15:06: InstallFiles. Return value 3.",
};
const Lines kEnd = {
    "Action ended 9:15:06: INSTALL. Return value 3.",
    "MSI (s) (A0:B4) [09:15:07:000]: Note: 1: 1725 ",
    "MSI (s) (A0:B4) [09:15:07:010]: Product: Orvane(R) Tavi -- Installation failed.",
    "Property(S): ProductName = Orvane(R) Tavi",
    "=== Verbose logging stopped: 1/3/2027  9:15:07 ===",
};

} // namespace

TEST(InstallerLogExcerpt, RulesTable) {
    const Lines errorsOnly = {
        "MSI (s) (A0:B4) [09:15:04:100]: Note: 1: 1402 2: HKEY_LOCAL_MACHINE\\Software\\Orvane 3: 5 ",
        "unrelated line",
        "MSI (s) (A0:B4) [09:15:04:200]: Note: 1: 1401 2: UserData 3: 5 ",
        "MSI (s) (A0:B4) [09:15:04:201]: Note: 1: 1402 2: UserData 3: 5 ",
        "Error 1402. Could not open key: UserData.",
        "Error 12345 is no message number, nor is Error 2 or Errors 1234",
        "DEBUG: Error 2826:  Control Line1 on dialog SetupDialog extends beyond the boundaries",
        "last line",
    };
    const Lines plain = Numbered("line", 30);
    struct Case {
        const char* what;
        Lines log;
        Lines excerpt;
    } cases[] = {
        {"failed action and errors", Join({kStart, kFailedAction, kEnd}), kFailedAction},
        {"errors with the notes right before them",
         errorsOnly,
         {errorsOnly[2], errorsOnly[3], errorsOnly[4], errorsOnly[6]}},
        {"errors outside the failed action come too",
         Join({errorsOnly, kStart, kFailedAction, kEnd}),
         Join({{errorsOnly[2], errorsOnly[3], errorsOnly[4], errorsOnly[6]}, kFailedAction})},
        {"a failed return without a start seen",
         {"one", "Action ended 9:15:06: InstallFiles. Return value 3.", "two"},
         {"one", "Action ended 9:15:06: InstallFiles. Return value 3."}},
        {"neither: the last 20 lines", plain, Lines(plain.end() - 20, plain.end())},
        {"neither, with blank lines: the last 20 that hold text",
         Join({plain, {"", "   "}}),
         Lines(plain.end() - 20, plain.end())},
        {"a successful action's return value is no failure",
         {"Action start 9:15:04: CostInitialize.", "Action ended 9:15:04: CostInitialize. Return value 1.", "x"},
         {"Action start 9:15:04: CostInitialize.", "Action ended 9:15:04: CostInitialize. Return value 1.", "x"}},
        {"an empty log", {}, {}},
    };
    for (const Case& c : cases) {
        for (Encoding encoding : kEncodings) {
            Lines got = Excerpt(WriteLog(Encode(c.log, encoding)));
            EXPECT_EQ(got, c.excerpt) << c.what << ", " << Name(encoding) << ": got" << Show(got);
        }
    }
}

// Control characters would break or forge lines of the unified log: they show as '?', and so
// does what 8 bits cannot hold. Line ends of every kind end a line.
TEST(InstallerLogExcerpt, CharactersAndLineEnds) {
    const std::string eightBit = std::string("tab\there, nul ") + '\0' + " esc \x1b del \x7f caf\xe9\r\n" +
                                 "cr only\rlf only\nlast without end";
    InstallerLogReader narrowReader(kLineLimit);
    Lines narrow = ReadAll(WriteLog(eightBit), narrowReader);
    EXPECT_EQ(narrow, (Lines{"tab?here, nul ? esc ? del ? caf\xe9", "cr only", "lf only", "last without end"}))
        << Show(narrow);

    // UTF-16: U+00E9 stays as the byte E9; U+0416 (Zhe), U+0085 (a C1 control) and a surrogate
    // pair do not fit and show as '?', one for each UTF-16 unit.
    std::string wide = "\xFF\xFE";
    for (unsigned short unit : {0x0041, 0x00E9, 0x0416, 0x0085, 0xD834, 0xDD1E, 0x0009, 0x0042, 0x000D, 0x000A, 0x0043})
        wide += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    wide += 'D';  // a lone byte at the end is no character
    InstallerLogReader wideReader(kLineLimit);
    Lines read = ReadAll(WriteLog(wide), wideReader);
    EXPECT_EQ(read, (Lines{"A\xe9?????B", "C"})) << Show(read);
}

// A line longer than the limit is cut; whether it ends with "Return value 3." is still seen.
// The excerpt holds at most 60 lines and 16 KB, the failed action's first and last lines and
// the error messages before the rest of the action, which is taken from its end.
TEST(InstallerLogExcerpt, Limits) {
    for (Encoding encoding : kEncodings) {
        SCOPED_TRACE(Name(encoding));
        const std::string longEnd = "Action ended 9:15:06: CA" + std::string(3000, 'x') + ". Return value 3.";
        Lines got = Excerpt(WriteLog(Encode({"Action start 9:15:05: CA.", longEnd, "Rollback"}, encoding)));
        ASSERT_EQ(got.size(), 2u) << Show(got);
        EXPECT_EQ(got[1], longEnd.substr(0, kLineLimit));

        Lines inner = Numbered("copying file", 200);
        Lines log = Join({{"Action start 9:15:05: InstallFiles."}, Lines(inner.begin(), inner.begin() + 100),
                          {"Error 1309. Error reading from file."}, Lines(inner.begin() + 100, inner.end()),
                          {"Action ended 9:15:06: InstallFiles. Return value 3."}});
        got = Excerpt(WriteLog(Encode(log, encoding)));
        Lines expected = Join({{"Action start 9:15:05: InstallFiles.", "Error 1309. Error reading from file."},
                               Lines(inner.end() - 57, inner.end()),
                               {"Action ended 9:15:06: InstallFiles. Return value 3."}});
        EXPECT_EQ(got, expected) << Show(got);

        // 40 errors of 1,020 bytes: 16 fit the 16 KB alone, 15 beside the failed action's two
        // lines.
        Lines errors;
        for (int i = 0; i < 40; ++i)
            errors.push_back("Error " + std::to_string(1000 + i) + ". " + std::string(1008, 'e'));
        log = Join({{"Action start 9:15:05: InstallFiles."}, errors,
                    {"Action ended 9:15:06: InstallFiles. Return value 3."}});
        got = Excerpt(WriteLog(Encode(log, encoding)));
        expected = Join({{"Action start 9:15:05: InstallFiles."}, Lines(errors.begin(), errors.begin() + 15),
                         {"Action ended 9:15:06: InstallFiles. Return value 3."}});
        EXPECT_EQ(got, expected) << got.size() << " lines";
        size_t bytes = 0;
        for (const std::string& line : got)
            bytes += line.size();
        EXPECT_LE(bytes, static_cast<size_t>(InstallerLogExcerpt::kMaxBytes));
    }
}

// A log longer than the read limit is read from its end on, beginning with its first whole
// line there; a UTF-16 log stays in step with its characters whatever the limit.
TEST(InstallerLogExcerpt, LongLogIsReadFromItsEnd) {
    Lines log = Numbered("line", 1000);  // "line 1" to "line 1000": 8 to 11 bytes each with CR LF
    // The last ten lines ("line 991" to "line 1000") take 101 bytes, "line 990" ten more.
    struct Case {
        ULONGLONG limit;
        const char* first;
    } cases[] = {
        {105, "line 991"},  // inside "line 990"
        {111, "line 991"},  // at its start: a line cut or not, it cannot be told
        {112, "line 990"},  // at the line end before it
    };
    for (Encoding encoding : kEncodings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(encoding)) + " limit " + std::to_string(c.limit));
            std::wstring path = WriteLog(Encode(log, encoding));
            // An odd limit in UTF-16 would begin in the middle of a character.
            InstallerLogReader reader(kLineLimit, encoding == kUtf16 ? 2 * c.limit + 1 : c.limit);
            Lines read = ReadAll(path, reader);
            EXPECT_TRUE(reader.SkippedStart());
            ASSERT_FALSE(read.empty());
            EXPECT_EQ(read.front(), c.first) << Show(read);
            EXPECT_EQ(read.back(), "line 1000");
            EXPECT_EQ(read.size(), static_cast<size_t>(1001 - atoi(c.first + 5)));
        }
        InstallerLogReader whole(kLineLimit, 1ULL << 20);
        EXPECT_EQ(ReadAll(WriteLog(Encode(log, encoding)), whole), log);
        EXPECT_FALSE(whole.SkippedStart());
    }
}

TEST(InstallerLogExcerpt, WhatIsNoLogFileIsNotRead) {
    InstallerLogReader reader(kLineLimit);
    EXPECT_EQ(reader.Open((testenv::TempDir() + L"\\missing.log").c_str()), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_NE(reader.Open(testenv::TempDir().c_str()), static_cast<DWORD>(ERROR_SUCCESS));  // a folder
    // A pipe could keep the reader waiting for ever.
    HANDLE pipe = CreateNamedPipeW(L"\\\\.\\pipe\\kit-installer-log-test", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0,
                                   0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    EXPECT_EQ(reader.Open(L"\\\\.\\pipe\\kit-installer-log-test"), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    CloseHandle(pipe);
}
