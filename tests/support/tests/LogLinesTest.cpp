/*
 * Feeds hand-written log lines and headers to the parsing helpers and compares every part they
 * return. Tagged lines are tested first, then the seven-line header, which is built for the
 * running process and then altered line by line. The near misses matter as much as the valid
 * lines: each breaks the format in one small place.
 */
#include "LogLines.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LogHeader.h"
#include "Paths.h"
#include "Text.h"

namespace {

TEST(SplitLines, CutsAtCarriageReturnAndLineFeedOnly) {
    EXPECT_EQ(testenv::SplitLines("one\r\ntwo\r\n"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(testenv::SplitLines("one\r\n\r\nlast"), (std::vector<std::string>{"one", "", "last"}));
    // A lone line feed or carriage return stays inside its line.
    EXPECT_EQ(testenv::SplitLines("a\nb\rc"), (std::vector<std::string>{"a\nb\rc"}));
    EXPECT_TRUE(testenv::SplitLines("").empty());
}

TEST(ParseTagged, ReadsEveryPartOfALoggerLine) {
    struct Row {
        std::string line;
        bool valid;
        unsigned long threadId;
        std::string text;
        int level;
        std::string module;
    };
    // One space after the colon and one before the level tag belong to the format, and further
    // spaces belong to the text. So five spaces before "indented" leave four, and two spaces
    // before [L=3] leave an empty text. Rows that are not valid expect zeros and empty strings in
    // the other fields.
    const Row rows[] = {
        {"09:15:02:042,[t:0x1F4C] : text [L=5][M=PRE_INST_CLN]", true, 0x1F4C, "text", 5, "PRE_INST_CLN"},
        {"00:00:00:000,[t:0x0] :     indented [L=-1][M=MODULE]", true, 0, "    indented", -1, "MODULE"},
        {"23:59:59:999,[t:0xA] :  [L=3][M=]", true, 0xA, "", 3, ""},
        // Only the last level tag ends the text.
        {"12:00:00:000,[t:0x1C] : a [L=1][M=X] b [L=2][M=Y]", true, 0x1C, "a [L=1][M=X] b", 2, "Y"},
        {"LogServer: stopping the logsvr", false, 0, "", 0, ""},
        {"12:00:00:000,[t:0x1c] : lower-case thread [L=5][M=X]", false, 0, "", 0, ""},
        {"12:00:00:00,[t:0x1C] : short time [L=5][M=X]", false, 0, "", 0, ""},
        {"12:00:00:000,[t:0x1C] : no level", false, 0, "", 0, ""},
        {"12:00:00:000,[t:0x1C] : level without digits [L=][M=X]", false, 0, "", 0, ""},
        {"12:00:00:000,[t:0x1C] : open module [L=5][M=X", false, 0, "", 0, ""},
        {"12:00:00:000,[t:0x1C] : more after the module [L=5][M=X] ", false, 0, "", 0, ""},
    };
    for (const Row& row : rows) {
        // Names the row's line in a failure, as the checks below are the same for all rows.
        SCOPED_TRACE(row.line);
        testenv::TaggedLine parsed = testenv::ParseTagged(row.line);
        // Ends the test at the first row whose validity is wrong; its other fields would tell
        // nothing more.
        ASSERT_EQ(parsed.valid, row.valid);
        EXPECT_EQ(parsed.threadId, row.threadId);
        EXPECT_EQ(parsed.text, row.text);
        EXPECT_EQ(parsed.level, row.level);
        EXPECT_EQ(parsed.module, row.module);
    }
}

// The log server writes what hostile clients send, up to a mebibyte a line.
TEST(ParseTagged, LongLinesParse) {
    const std::string text(1048576, 'x');
    testenv::TaggedLine parsed = testenv::ParseTagged("12:00:00:000,[t:0x1C] : " + text + " [L=5][M=X]");
    ASSERT_TRUE(parsed.valid);
    // Compares sizes, so a failure prints two numbers and not a mebibyte of text.
    EXPECT_EQ(parsed.text.size(), text.size());
    // The same length without any tags must come back as not valid.
    EXPECT_FALSE(testenv::ParseTagged(text).valid);
}

// With a module given, a well-formed line of another module counts as not valid, just like a bare
// one.
TEST(ParseTagged, AModuleTagSelectsItsLines) {
    const std::string line = "12:00:00:000,[t:0x1C] : text [L=5][M=PRE_INST_CLN]";
    EXPECT_TRUE(testenv::ParseTagged(line, "PRE_INST_CLN").valid);
    EXPECT_FALSE(testenv::ParseTagged(line, "MODULE").valid);
    // Each rejected line leaves "<bad>" in its place, so the result keeps the number and order of
    // the lines.
    EXPECT_EQ(testenv::TextsOf({line, "bare"}, "MODULE"), (std::vector<std::string>{"<bad>", "<bad>"}));
    EXPECT_EQ(testenv::TextsOf({line}, "PRE_INST_CLN"), (std::vector<std::string>{"text"}));
}

// Unlike ParseTagged, which keeps indentation in the text, this strips it, and lines without tags,
// even empty ones, pass unchanged.
TEST(MessagesOf, DropsIndentationAndKeepsBareLines) {
    EXPECT_EQ(testenv::MessagesOf({"12:00:00:000,[t:0x1C] :    Delete File: C:\\a [L=5][M=X]", "bare line", ""}),
              (std::vector<std::string>{"Delete File: C:\\a", "bare line", ""}));
}

// The seven lines a logger of this process writes first.
std::vector<std::string> OwnHeader(const std::string& version) {
    char process[32];
    // The id is written in lower-case hexadecimal with 0x, while the thread ids of tagged lines
    // use upper case.
    std::snprintf(process, sizeof process, "ProcessID: 0x%lx", static_cast<unsigned long>(GetCurrentProcessId()));
    // The path and the process id must be those of this process, since HeaderMatches compares them
    // with the real ones unless told otherwise. The two spaces in "Jun  3" are the padding of a
    // one-digit day.
    return {testenv::kHeaderRule,
            "Log set to file on 03.06.2024, at 09:15:02:042",
            testenv::kExecutablePrefix + testenv::Narrow(testenv::ProgramPath()),
            "Compile time : Jun  3 2024 09:14:55",
            process,
            testenv::kBuildVersionPrefix + version,
            testenv::kHeaderRule};
}

// The second argument is the index where the header should begin, and the message counts header
// lines from 1.
TEST(HeaderMatches, AcceptsAWholeHeaderAndNamesTheFirstLineThatDiffers) {
    const std::vector<std::string> header = OwnHeader("3.1.29.0");
    std::string why;
    EXPECT_TRUE(testenv::HeaderMatches(header, 0, "3.1.29.0", &why)) << why;
    // With a line in front, the header starts at index 1.
    std::vector<std::string> later = {"an earlier line"};
    later.insert(later.end(), header.begin(), header.end());
    EXPECT_TRUE(testenv::HeaderMatches(later, 1, "3.1.29.0", &why)) << why;

    EXPECT_FALSE(testenv::HeaderMatches(header, 0, "3.1.26.0", &why));
    EXPECT_EQ(why, "header line 6 reads \"Tavi Build Version # 3.1.29.0\"");
    // Starting at 1 leaves only six of the seven lines.
    EXPECT_FALSE(testenv::HeaderMatches(header, 1, "3.1.29.0", &why));
    EXPECT_EQ(why, "fewer than seven header lines");

    struct Change {
        size_t line;
        std::string text;
    };
    // One altered line for each index from 0 to 4: a short rule, a date without leading zeros,
    // another program's path, a month written out and a process id that is not this one.
    const Change changes[] = {
        {0, "===="},
        {1, "Log set to file on 3.6.2024, at 09:15:02:042"},
        {2, "Executable: C:\\elsewhere.exe"},
        {3, "Compile time : June 3 2024 09:14:55"},
        {4, "ProcessID: 0x0"},
    };
    for (const Change& change : changes) {
        // A fresh copy each time, so that one alteration is in effect and the line named must be
        // that one.
        std::vector<std::string> changed = header;
        changed[change.line] = change.text;
        EXPECT_FALSE(testenv::HeaderMatches(changed, 0, "3.1.29.0", &why)) << change.text;
        EXPECT_EQ(why, "header line " + std::to_string(change.line + 1) + " reads \"" + change.text + "\"");
    }
}

// AnyProcess accepts another path and id as long as they are well formed; ThisProcess rejects the
// same header.
TEST(HeaderMatches, AnotherProgramsHeaderNeedsOnlyItsShape) {
    std::vector<std::string> header = OwnHeader("3.1.26.0");
    header[2] = "Executable: C:\\kit\\Sweeper32.exe";
    header[4] = "ProcessID: 0x1c4";
    std::string why;
    EXPECT_TRUE(testenv::HeaderMatches(header, 0, "3.1.26.0", &why, testenv::HeaderOf::AnyProcess)) << why;
    EXPECT_FALSE(testenv::HeaderMatches(header, 0, "3.1.26.0", &why, testenv::HeaderOf::ThisProcess));
    // Without 0x the id has the wrong shape, which even AnyProcess refuses.
    header[4] = "ProcessID: 1c4";
    EXPECT_FALSE(testenv::HeaderMatches(header, 0, "3.1.26.0", &why, testenv::HeaderOf::AnyProcess));
    // The version is still found although the process line was just spoiled: reading it does not
    // need a header that matches as a whole.
    EXPECT_EQ(testenv::BuildVersionIn(header), "3.1.26.0");
    EXPECT_EQ(testenv::BuildVersionIn({"no header"}), "");
}

// Lines of many headers of other programs stand among the lines of a shared log.
TEST(IsHeaderLine, KnowsEachLineOfAnyHeaderAndNothingElse) {
    // Uses another program's path and id, since a line is judged by its shape alone, without its
    // neighbours.
    std::vector<std::string> header = OwnHeader("3.1.26.0");
    header[2] = "Executable: C:\\kit\\Sweeper32.exe";
    header[4] = "ProcessID: 0x1c4";
    for (const std::string& line : header)
        EXPECT_TRUE(testenv::IsHeaderLine(line)) << line;
    // Near misses: a date without leading zeros, a path left empty, an id without 0x, and a rule
    // that is the text of a tagged line.
    const char* const others[] = {
        "LogServer: stopping the logsvr",
        "client 1 line 0 xxxxxxxxxxxxxxxx",
        "Log set to file on 3.6.2024, at 09:15:02:042",
        "Executable: ",
        "ProcessID: 1c4",
        "09:15:02:042,[t:0x1F4C] : ===================================================== [L=5][M=MODULE]",
        "",
    };
    for (const char* line : others)
        EXPECT_FALSE(testenv::IsHeaderLine(line)) << line;
}

TEST(LinesAfterHeader, SkipsTheSevenHeaderLines) {
    std::vector<std::string> lines = OwnHeader("3.1.29.0");
    // A header with nothing after it gives an empty list, and so does a list too short to hold
    // one, as the last check shows.
    EXPECT_EQ(testenv::LinesAfterHeader(lines), std::vector<std::string>());
    lines.push_back("first");
    lines.push_back("second");
    EXPECT_EQ(testenv::LinesAfterHeader(lines), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(testenv::LinesAfterHeader({"short"}), std::vector<std::string>());
}

} // namespace
