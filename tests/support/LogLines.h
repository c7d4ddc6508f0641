#pragma once

#include <string>
#include <vector>

// The lines the kit's logger writes: "hh:mm:ss:mmm,[t:0x<thread>] : <indent><text> [L=<level>][M=<module>]".
// The log server writes the lines it receives as they came and its own lines bare.
namespace testenv {

struct TaggedLine {
    bool valid = false;
    unsigned long threadId = 0;
    std::string text;  // indentation included
    int level = 0;
    std::string module;
    std::string Message() const;  // the text without its indentation
};

TaggedLine ParseTagged(const std::string& line);
// Valid only for a line of that module.
TaggedLine ParseTagged(const std::string& line, const std::string& moduleTag);

// The text parts of the module's lines, in order; a line that does not parse gives "<bad>".
std::vector<std::string> TextsOf(const std::vector<std::string>& lines, const std::string& moduleTag);
// The message of each line (its text without indentation), in order; a bare line gives itself.
std::vector<std::string> MessagesOf(const std::vector<std::string>& lines);

} // namespace testenv
