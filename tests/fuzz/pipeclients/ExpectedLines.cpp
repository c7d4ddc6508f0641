/*
 * Keeps a tally of the lines a log may and must hold and matches a snapshot of the log against it.
 * The Expect and Allow methods fill the maps under the lock; Check uses up copies of them, so it
 * can be called repeatedly while the log grows. It tries each line after the header as a server
 * line, then as a good client's line, then as a hostile message. What is left over counts as
 * missing and becomes a fault only in the final check.
 */
#include "ExpectedLines.h"

#include <stdio.h>
#include <string.h>

#include "KitVersion.h"
#include "LogHeader.h"
#include "LogLines.h"
#include "ServerLines.h"

namespace pipefuzz {

namespace {

const size_t kCap = 1048576;
const char kSubstitute = '?';
const size_t kShownBytes = 80;
// The kit's loggers write the clients' lines in the cleanup tool's profile.
const char kKitModule[] = "PRE_INST_CLN";
const int kKitLevel = 5;

const char* const kServerLines[] = {
    testenv::kClientAlreadyConnected,
    testenv::kStopEventSeen,
    testenv::kServerStopLines[0],
    testenv::kServerStopLines[1],
    testenv::kServerStopLines[2],
};
// Server lines that end in an error code in hexadecimal.
const char* const kServerCodeLines[] = {
    "LogServer: Failed to create pipe - errCode = 0x",
    "LogServer: Failed to read stopEvent state - errCode = 0x",
    "LogServer: Failed to read client pipe - errCode = 0x",
    "ClientProcessor: failed to cancel synchIO - retCode = 0x",
    "ClientProcessor: stopEvent state_set failed - retCode = 0x",
};
// The count a listener reports once its pipe failures in a row end.
const char kFailuresInARowStart[] = "LogServer: Failed to create pipe ";
const char kFailuresInARowEnd[] = " times in a row";

bool StartsWith(const std::string& line, const char* start) { return line.compare(0, strlen(start), start) == 0; }

// Accepts three forms: a fixed line, a known start followed by lowercase hexadecimal digits, and
// the count of failures in a row.
bool IsServerLine(const std::string& line) {
    for (const char* known : kServerLines)
        if (line == known)
            return true;
    for (const char* start : kServerCodeLines) {
        size_t length = strlen(start);
        // The size check rejects a line that stops right after "0x", for which the digit search
        // would find nothing wrong.
        if (StartsWith(line, start) && line.size() > length &&
            line.find_first_not_of("0123456789abcdef", length) == std::string::npos)
            return true;
    }
    size_t start = sizeof kFailuresInARowStart - 1, end = sizeof kFailuresInARowEnd - 1;
    // At least one digit must stand between start and end, and the first non-digit must be where
    // the end begins. With the count 12 the line has 50 characters and both positions are 35.
    return StartsWith(line, kFailuresInARowStart) && line.size() > start + end &&
           line.compare(line.size() - end, end, kFailuresInARowEnd) == 0 &&
           line.find_first_not_of("0123456789", start) == line.size() - end;
}

// The text of a line of the kit's logger in the cleanup tool's profile, or empty.
std::string KitLineText(const std::string& line) {
    // A line of another level gives an empty text, which ParseGoodText then rejects.
    testenv::TaggedLine parsed = testenv::ParseTagged(line, kKitModule);
    return parsed.valid && parsed.level == kKitLevel ? parsed.text : std::string();
}

// "client N hello" gives index -1, "client N line I" gives I.
bool ParseGoodText(const std::string& text, int& client, int& index) {
    char formatted[64];
    if (sscanf_s(text.c_str(), "client %d line %d", &client, &index) == 2) {
        _snprintf_s(formatted, sizeof formatted, _TRUNCATE, "client %d line %d", client, index);
        return text == formatted;
    }
    // One converted number proves only the start "client N"; the comparison below is what checks
    // "hello".
    if (sscanf_s(text.c_str(), "client %d hello", &client) == 1) {
        index = -1;
        _snprintf_s(formatted, sizeof formatted, _TRUNCATE, "client %d hello", client);
        return text == formatted;
    }
    return false;
}

std::string Shown(const std::string& line) {
    std::string shown;
    for (size_t at = 0; at < line.size() && at < kShownBytes; ++at) {
        // Unsigned, so that bytes from 0x80 up are not sign-extended when they are formatted.
        unsigned char byte = static_cast<unsigned char>(line[at]);
        if (byte >= ' ' && byte < 0x7f) {
            shown.push_back(static_cast<char>(byte));
        } else {
            char escaped[8];
            _snprintf_s(escaped, sizeof escaped, _TRUNCATE, "\\x%02x", byte);
            shown += escaped;
        }
    }
    if (line.size() > kShownBytes)
        shown += "... (" + std::to_string(line.size()) + " bytes)";
    return shown;
}

// Uses up one occurrence. The entry stays at zero, which Check skips when it counts what is
// missing.
bool Take(std::map<std::string, int>& counts, const std::string& line) {
    auto found = counts.find(line);
    if (found == counts.end() || found->second == 0)
        return false;
    --found->second;
    return true;
}

} // namespace

bool RenderedLine(const std::string& message, std::string& line) {
    if (message.empty())
        return false;
    line.assign(message, 0, message.size() < kCap ? message.size() : kCap);
    for (char& byte : line)
        if (byte == '\0' || byte == '\r' || byte == '\n')
            byte = kSubstitute;
    // The suffix gives the original size: a message of 1048580 bytes ends in "[cut at 1048576 of
    // 1048580 bytes]". One of exactly 1048576 bytes gets no suffix.
    if (message.size() > kCap)
        line += " [cut at " + std::to_string(kCap) + " of " + std::to_string(message.size()) + " bytes]";
    return true;
}

void ExpectedLines::ExpectHostile(const std::string& message) {
    std::string line;
    if (!RenderedLine(message, line))
        return;
    // The rendering is done before the lock is taken, so copying a large message does not hold up
    // other clients.
    std::lock_guard<std::mutex> hold(lock_);
    // Counted rather than just noted, because different messages can render alike: "a\rb" and
    // "a\nb" both become "a?b".
    ++expected_[line];
}

void ExpectedLines::AllowHostile(const std::string& message) {
    std::string line;
    if (!RenderedLine(message, line))
        return;
    std::lock_guard<std::mutex> hold(lock_);
    ++allowed_[line];
}

void ExpectedLines::ExpectGoodClient(int client, int lines) {
    std::lock_guard<std::mutex> hold(lock_);
    // `lines` leaves out the hello. A second call for the same client replaces the first count.
    goodClients_[client] = lines;
}

ExpectedLines::Result ExpectedLines::Check(const std::vector<std::string>& lines, bool final) const {
    std::lock_guard<std::mutex> hold(lock_);
    Result result;
    // Working copies, so that a check uses up nothing in the object itself.
    std::map<std::string, int> expected = expected_;
    std::map<std::string, int> allowed = allowed_;
    std::map<int, int> next;  // per good client: the index its next line must have (-1: its hello)
    for (const auto& client : goodClients_)
        next[client.first] = -1;

    // The server runs in this process: the header names this program.
    std::string why;
    if (!testenv::HeaderMatches(lines, 0, KIT_BUILD_VERSION_TEXT, &why))
        result.faults.push_back("the server's header: " + why);
    for (size_t at = testenv::kHeaderLineCount; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        int client = 0;
        int index = 0;
        if (IsServerLine(line)) {
            ++result.serverLines;
        } else if (ParseGoodText(KitLineText(line), client, index) && next.count(client)) {
            ++result.goodLines;
            if (index != next[client])
                result.faults.push_back("kit line out of place (expected index " + std::to_string(next[client]) +
                                        "): " + Shown(line));
            next[client] = index + 1;
        } else if (Take(expected, line) || Take(allowed, line)) {
            // Expected lines are used up before allowed ones, so a text present in both maps meets
            // its obligation first. Allowed lines that do not come are not counted as missing.
            ++result.hostileLines;
        } else {
            result.faults.push_back("line " + std::to_string(at) + " is no line the server may write: " + Shown(line));
        }
    }

    for (const auto& client : goodClients_) {
        int arrived = next[client.first];
        if (arrived < client.second) {
            result.missing += static_cast<size_t>(client.second - arrived);
            if (final)
                result.faults.push_back("client " + std::to_string(client.first) + ": " +
                                        std::to_string(client.second - arrived) + " of its lines missing");
        }
    }
    for (const auto& line : expected) {
        if (line.second == 0)
            continue;
        // The remaining count is added in full, but a final check writes a single fault for each
        // distinct line.
        result.missing += static_cast<size_t>(line.second);
        if (final)
            result.faults.push_back("hostile message sent whole, its line missing: " + Shown(line.first));
    }
    return result;
}

} // namespace pipefuzz
