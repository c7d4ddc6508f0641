/*
 * Takes the logger's tagged lines apart into thread, text, level and module. ParseTagged reads the
 * time and thread from the front, then finds the level and module from the back, and what lies
 * between is the text. A line that breaks the format at some point yields a TaggedLine with valid
 * false. TextsOf and MessagesOf run this over whole logs and differ in what they put in place of
 * such a line.
 */
#include "LogLines.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace testenv {

namespace {

// "hh:mm:ss:mmm": digits where the shape has '9'.
const char kTimeShape[] = "99:99:99:999";
const char kThreadStart[] = ",[t:0x";
const char kTextStart[] = "] : ";
const char kLevelStart[] = " [L=";
const char kModuleStart[] = "][M=";
const char kBadText[] = "<bad>";

// The cast matters: isdigit is undefined for negative values, which a plain char above 0x7F can
// have.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsUpperHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }

// Whether `text` stands in the line at `at`.
bool At(const std::string& line, size_t at, const char* text) {
    // compare throws when the position is past the line's end, so that is ruled out first.
    return at <= line.size() && line.compare(at, std::char_traits<char>::length(text), text) == 0;
}

// Reads "[L=<level>][M=<module>]" as the line's end from `at`.
bool ReadEnd(const std::string& line, size_t at, TaggedLine& parsed) {
    // Positions count from the space that opens kLevelStart. For " [L=-1][M=abc]" with `at` 0,
    // digits is 4, first 5, end 6 and module 10, which gives level -1 and module "abc".
    size_t digits = at + sizeof kLevelStart - 1;
    size_t end = digits + (digits < line.size() && line[digits] == '-' ? 1 : 0);
    size_t first = end;
    while (end < line.size() && IsDigit(line[end]))
        ++end;
    // At least one digit is required, so a lone "-" fails. The closing bracket also guarantees
    // that the length computed for the name below cannot go negative.
    if (end == first || !At(line, end, kModuleStart) || line.back() != ']')
        return false;
    size_t module = end + sizeof kModuleStart - 1;
    std::string name = line.substr(module, line.size() - 1 - module);
    if (name.find(']') != std::string::npos)
        return false;
    parsed.level = std::atoi(line.substr(digits, end - digits).c_str());
    parsed.module = name;
    return true;
}

} // namespace

std::string TaggedLine::Message() const {
    size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// By hand rather than with std::regex: lines reach a mebibyte, which the regex engine's recursion
// does not survive.
TaggedLine ParseTagged(const std::string& line) {
    TaggedLine parsed;
    const size_t timeLength = sizeof kTimeShape - 1;
    if (line.size() < timeLength)
        return parsed;
    // A '9' in the shape stands for one digit; other characters must match exactly. Hours and
    // minutes are not checked for range, so "99:99:99:999" passes.
    for (size_t at = 0; at < timeLength; ++at)
        if (kTimeShape[at] == '9' ? !IsDigit(line[at]) : line[at] != kTimeShape[at])
            return parsed;
    if (!At(line, timeLength, kThreadStart))
        return parsed;
    size_t hexStart = timeLength + sizeof kThreadStart - 1;
    size_t hexEnd = hexStart;
    while (hexEnd < line.size() && IsUpperHex(line[hexEnd]))
        ++hexEnd;
    if (hexEnd == hexStart || !At(line, hexEnd, kTextStart))
        return parsed;
    size_t textStart = hexEnd + sizeof kTextStart - 1;
    // Searches from the back because the message itself may contain " [L="; the last one belongs
    // to the logger.
    size_t end = line.rfind(kLevelStart);
    // An empty text has end equal to textStart and is accepted. A smaller end means the level's
    // leading space is the one that closes "] : ", so the line lacks its own.
    if (end == std::string::npos || end < textStart || !ReadEnd(line, end, parsed))
        return TaggedLine();
    parsed.valid = true;
    parsed.threadId = std::strtoul(line.substr(hexStart, hexEnd - hexStart).c_str(), nullptr, 16);
    parsed.text = line.substr(textStart, end - textStart);
    return parsed;
}

TaggedLine ParseTagged(const std::string& line, const std::string& moduleTag) {
    TaggedLine parsed = ParseTagged(line);
    return parsed.valid && parsed.module == moduleTag ? parsed : TaggedLine();
}

// Each line gives one entry, so positions in the result match those in `lines`. A line of another
// module also becomes "<bad>".
std::vector<std::string> TextsOf(const std::vector<std::string>& lines, const std::string& moduleTag) {
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
        TaggedLine parsed = ParseTagged(line, moduleTag);
        texts.push_back(parsed.valid ? parsed.text : kBadText);
    }
    return texts;
}

std::vector<std::string> MessagesOf(const std::vector<std::string>& lines) {
    std::vector<std::string> messages;
    for (const std::string& line : lines) {
        TaggedLine parsed = ParseTagged(line);
        messages.push_back(parsed.valid ? parsed.Message() : line);
    }
    return messages;
}

} // namespace testenv
