#include "ServerLines.h"

namespace testenv {

const char kClientGone[] = "LogServer: Failed to read client pipe - errCode = 0x6d";
const char kClientAlreadyConnected[] = "LogServer: client already connected";
const char kServerStopped[] = "LogServer: stopping the logsvr";
const char* const kServerStopLines[3] = {">>[LogServer: Stop]", "<<[LogServer: Stop]", kServerStopped};
const char kNothingToCancel[] = "ClientProcessor: failed to cancel synchIO - retCode = 0x490";
const char kStopEventSeen[] = "LogServer: stopEvent state changed to TRUE";

namespace {

// `at` must be a valid index; the message counts lines from 1.
bool IsAt(const std::vector<std::string>& lines, size_t at, const char* expected, std::string* why) {
    if (lines[at] == expected)
        return true;
    *why = "line " + std::to_string(at + 1) + " of " + std::to_string(lines.size()) + " reads \"" + lines[at] +
           "\", not \"" + expected + "\"";
    return false;
}

// A program's line carries its level and module tags; the server's own lines carry none.
bool IsClientLine(const std::string& line) { return line.find("][M=") != std::string::npos; }

} // namespace

bool IsStopTimingLine(const std::string& line) { return line == kNothingToCancel || line == kStopEventSeen; }

bool StopLinesLast(const std::vector<std::string>& lines, std::string* why) {
    if (lines.size() < 3) {
        *why = "fewer than the three stop lines";
        return false;
    }
    size_t last = lines.size() - 1;
    size_t opening = last - 2;
    while (opening > 0 && (IsStopTimingLine(lines[opening]) || IsClientLine(lines[opening])))
        --opening;
    return IsAt(lines, last, kServerStopLines[2], why) && IsAt(lines, last - 1, kServerStopLines[1], why) &&
           IsAt(lines, opening, kServerStopLines[0], why);
}

} // namespace testenv
