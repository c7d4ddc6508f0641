#pragma once

#include <string>
#include <vector>

// The seven lines that open every log file of the kit (as texts: a logger's own file tags them
// like its other lines):
//   =====================================================
//   Log set to file on dd.mm.yyyy, at hh:mm:ss:mmm
//   Executable: <path of the program>
//   Compile time : Mmm dd yyyy hh:mm:ss
//   ProcessID: 0x<process id>
//   Tavi Build Version # <version>
//   =====================================================
namespace testenv {

extern const char kHeaderRule[];
extern const char kExecutablePrefix[];    // "Executable: "
extern const char kBuildVersionPrefix[];  // "Tavi Build Version # "
const size_t kHeaderLineCount = 7;

enum class HeaderOf {
    ThisProcess,  // the program path and process id are this process's
    AnyProcess,   // any path, any process id
};

// Whether the texts from `first` on are a header naming `version`; when not, *why tells which line
// differs and how.
bool HeaderMatches(const std::vector<std::string>& texts, size_t first, const std::string& version, std::string* why,
                   HeaderOf whose = HeaderOf::ThisProcess);

// The version that the first header among the texts names; empty when there is none.
std::string BuildVersionIn(const std::vector<std::string>& texts);

// Whether the text could be a line of a header, of any program, process and version.
bool IsHeaderLine(const std::string& text);
// The texts after the header that opens them (the header itself is not looked at); none when
// there are no more than the header's seven.
std::vector<std::string> LinesAfterHeader(const std::vector<std::string>& texts);

} // namespace testenv
