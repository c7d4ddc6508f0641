#pragma once

#include <string>
#include <vector>

// Texts as the tests compare them: the kit's log files are bytes, paths and registry names are
// wide; the tests' own names are plain ASCII.
namespace testenv {

std::string Narrow(const std::wstring& text);  // bytes of the characters up to 255, '?' for others
std::wstring Widen(const std::string& text);    // each byte as the character of that code
std::vector<std::string> SplitLines(const std::string& text);  // on CR LF; no empty last line
std::wstring Lower(std::wstring text);

} // namespace testenv
