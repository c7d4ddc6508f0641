#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LogHeader.h"
#include "ServerLines.h"

// The support library's checks in GoogleTest's terms.
namespace testenv {

// A child that started and ended within its time; otherwise what went wrong, and its output.
::testing::AssertionResult Finished(const ChildResult& run);

// Contains(line) when `present`, else Not(Contains(line)): for tables whose rows say whether a
// log line is there.
::testing::Matcher<const std::vector<std::string>&> HasLineIf(bool present, const std::string& line);

// Texts (see LogLines.h) that open with a log header naming `version`; explains the first line
// that differs.
MATCHER_P2(OpensWithHeader, version, whose,
           std::string(negation ? "does not open" : "opens") + " with a log header of version " + version) {
    std::string why;
    if (::testenv::HeaderMatches(arg, 0, version, &why, whose))
        return true;
    *result_listener << why;
    return false;
}

// Lines of a log server's file that end with its stop lines (see ServerLines.h).
MATCHER(EndsWithServerStop, std::string(negation ? "does not end" : "ends") + " with the log server's stop lines") {
    std::string why;
    if (::testenv::StopLinesLast(arg, &why))
        return true;
    *result_listener << why;
    return false;
}

} // namespace testenv
