#include "ProgramName.h"

namespace {

// The C runtime counts every control character as a blank here, tabs included.
bool IsBlank(wchar_t c) { return c != L'\0' && c <= L' '; }

} // namespace

const wchar_t* SkipProgramName(const wchar_t* commandLine) {
    if (!commandLine)
        return L"";
    const wchar_t* rest = commandLine;
    bool quoted = false;
    while (*rest != L'\0' && (quoted || !IsBlank(*rest))) {
        if (*rest == L'"')
            quoted = !quoted;
        ++rest;
    }
    while (IsBlank(*rest))
        ++rest;
    return rest;
}
