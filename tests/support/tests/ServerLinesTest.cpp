#include "ServerLines.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char kBefore[] = "client 1 line 0";
const char kOpens[] = ">>[LogServer: Stop]";
const char kCloses[] = "<<[LogServer: Stop]";
const char kLast[] = "LogServer: stopping the logsvr";
const char kNothingToCancel[] = "ClientProcessor: failed to cancel synchIO - retCode = 0x490";
const char kStopEventSeen[] = "LogServer: stopEvent state changed to TRUE";
const char kProgramLine[] = "09:15:07:121,[t:0x1F4C] : Installer log: Action ended 9:15:06: INSTALL. [L=5][M=MODULE]";

TEST(StopLinesLast, TheStopScopeAndTheLastLineEndTheFile) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool last;
    };
    const Case cases[] = {
        {"the stop alone", {kOpens, kCloses, kLast}, true},
        {"after other lines", {kBefore, kOpens, kCloses, kLast}, true},
        {"listeners caught inside the scope", {kBefore, kOpens, kNothingToCancel, kStopEventSeen, kCloses, kLast}, true},
        {"a line after the last", {kOpens, kCloses, kLast, kBefore}, false},
        {"no last line", {kBefore, kOpens, kCloses}, false},
        {"scope never closed", {kOpens, kBefore, kLast}, false},
        {"other line inside the scope", {kOpens, kBefore, kCloses, kLast}, false},
        {"a program's last line written after the stop began",
         {kBefore, kOpens, kProgramLine, kNothingToCancel, kCloses, kLast}, true},
        {"a program's line but no scope", {kProgramLine, kCloses, kLast}, false},
        {"closing before opening", {kCloses, kOpens, kLast}, false},
        {"no scope", {kNothingToCancel, kNothingToCancel, kLast}, false},
        {"fewer than three lines", {kCloses, kLast}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(testenv::StopLinesLast(c.lines, &why), c.last) << c.what;
        EXPECT_EQ(why.empty(), c.last) << c.what << ": " << why;
    }
}

TEST(StopLinesLast, SaysWhichLineStandsInTheirPlace) {
    std::string why;
    EXPECT_FALSE(testenv::StopLinesLast({kOpens, kCloses, kLast, kBefore}, &why));
    // Lines count from one: kBefore is at index 3, the fourth of four, where kLast is expected.
    EXPECT_EQ(why, "line 4 of 4 reads \"client 1 line 0\", not \"LogServer: stopping the logsvr\"");
}

TEST(IsStopTimingLine, OnlyTheListenersLinesAtTheStop) {
    EXPECT_TRUE(testenv::IsStopTimingLine(kNothingToCancel));
    EXPECT_TRUE(testenv::IsStopTimingLine(kStopEventSeen));
    // Differs from kNothingToCancel in the code alone, 0x6 instead of 0x490, so the code has to be
    // part of the match.
    EXPECT_FALSE(testenv::IsStopTimingLine("ClientProcessor: failed to cancel synchIO - retCode = 0x6"));
    EXPECT_FALSE(testenv::IsStopTimingLine(kCloses));
}

} // namespace
