/*
 * Converts between byte and wide texts one character at a time, without a code page, cuts texts
 * into lines and lowers their case.
 */
#include "Text.h"

#include <cwctype>

namespace testenv {

namespace {

const char kLineEnd[] = "\r\n";
// Leaves out the terminating null, giving 2.
const size_t kLineEndLength = sizeof kLineEnd - 1;

} // namespace

std::string Narrow(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text)
        bytes.push_back(c <= 255 ? static_cast<char>(c) : '?');
    return bytes;
}

std::wstring Widen(const std::string& text) {
    std::wstring wide;
    // The cast keeps a byte such as 0xE9 at 0x00E9; a signed char would extend to 0xFFE9.
    for (char c : text)
        wide.push_back(static_cast<unsigned char>(c));
    return wide;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Two neighbouring line ends give an empty line between them.
    for (size_t at = text.find(kLineEnd); at != std::string::npos; at = text.find(kLineEnd, start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + kLineEndLength;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

} // namespace testenv
