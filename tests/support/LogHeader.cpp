/*
 * Checks and takes apart the block of lines that opens a log. ExpectedLines sets up one entry per
 * header line, either exact text or a regular expression, and HeaderMatches walks the log's lines
 * beside them until one differs. The other functions need no expected version: they look for the
 * version line, test a single line against the same shapes, or cut the header off by its length
 * alone.
 */
#include "LogHeader.h"

#include <windows.h>

#include <cstdio>
#include <regex>

#include "Paths.h"
#include "Text.h"

namespace testenv {

const char kHeaderRule[] = "=====================================================";
const char kExecutablePrefix[] = "Executable: ";
const char kBuildVersionPrefix[] = "Tavi Build Version # ";

namespace {

const char kLogSetShape[] = R"(Log set to file on \d\d\.\d\d\.\d{4}, at \d\d:\d\d:\d\d:\d{3})";
const char kCompileTimeShape[] = R"(Compile time : [A-Z][a-z]{2} [ \d]\d \d{4} \d\d:\d\d:\d\d)";
const char kAnyProcessShape[] = R"(ProcessID: 0x[0-9a-f]+)";
const char kAnyExecutableShape[] = R"(Executable: .+)";

// A text shorter than `start` simply compares unequal, so no length check is needed.
bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

std::string ThisProcessLine() {
    // Room enough: 13 characters of prefix, at most 8 hex digits and the terminator make 22.
    char line[32];
    std::snprintf(line, sizeof line, "ProcessID: 0x%lx", static_cast<unsigned long>(GetCurrentProcessId()));
    return line;
}

// Each header line: its exact text, or the shape it must have.
struct Expected {
    // Either the literal line or a regular expression, as isShape says; the two must be set
    // together.
    std::string text;
    bool isShape;
};

std::vector<Expected> ExpectedLines(const std::string& version, HeaderOf whose) {
    // For this process the path and id are compared as plain text, since a path's backslashes and
    // dots would mean something else in a regular expression.
    bool mine = whose == HeaderOf::ThisProcess;
    return {
        {kHeaderRule, false},
        {kLogSetShape, true},
        {mine ? kExecutablePrefix + Narrow(ProgramPath()) : kAnyExecutableShape, !mine},
        {kCompileTimeShape, true},
        {mine ? ThisProcessLine() : kAnyProcessShape, !mine},
        {kBuildVersionPrefix + version, false},
        {kHeaderRule, false},
    };
}

} // namespace

bool HeaderMatches(const std::vector<std::string>& texts, size_t first, const std::string& version, std::string* why,
                   HeaderOf whose) {
    // Keeps texts[first + i] in range for the whole loop below.
    if (texts.size() < first + kHeaderLineCount) {
        *why = "fewer than seven header lines";
        return false;
    }
    std::vector<Expected> expected = ExpectedLines(version, whose);
    for (size_t i = 0; i < kHeaderLineCount; ++i) {
        const std::string& text = texts[first + i];
        // regex_match must cover the whole line, so extra characters before or after a shape count
        // as a difference.
        bool ok = expected[i].isShape ? std::regex_match(text, std::regex(expected[i].text)) : text == expected[i].text;
        if (!ok) {
            *why = "header line " + std::to_string(i + 1) + " reads \"" + text + "\"";
            return false;
        }
    }
    return true;
}

// The prefix's sizeof counts its terminator, hence the 1 taken off: "Tavi Build Version # 1.2"
// loses 21 characters and gives "1.2".
std::string BuildVersionIn(const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        if (StartsWith(text, kBuildVersionPrefix))
            return text.substr(sizeof kBuildVersionPrefix - 1);
    return std::string();
}

bool IsHeaderLine(const std::string& text) {
    // Static, so the expressions are compiled on the first call only and not for each line tested.
    static const std::regex kShapes[] = {std::regex(kLogSetShape), std::regex(kAnyExecutableShape),
                                         std::regex(kCompileTimeShape), std::regex(kAnyProcessShape)};
    if (text == kHeaderRule || StartsWith(text, kBuildVersionPrefix))
        return true;
    for (const std::regex& shape : kShapes)
        if (std::regex_match(text, shape))
            return true;
    return false;
}

std::vector<std::string> LinesAfterHeader(const std::vector<std::string>& texts) {
    if (texts.size() <= kHeaderLineCount)
        return std::vector<std::string>();
    return std::vector<std::string>(texts.begin() + kHeaderLineCount, texts.end());
}

} // namespace testenv
