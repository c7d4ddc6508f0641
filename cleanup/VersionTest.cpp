#include "VersionTest.h"

namespace qor {

namespace {

// No part of a file version reaches this; a longer number stops growing here, so that it never
// overflows and never equals one.
const unsigned long kBeyondAnyPart = 100000;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// One number of one or more decimal digits at `text`, which is moved past it.
bool ReadNumber(const wchar_t*& text, unsigned long& number) {
    if (!IsDigit(*text))
        return false;
    number = 0;
    for (; IsDigit(*text); ++text)
        if (number < kBeyondAnyPart)
            number = number * 10 + static_cast<unsigned long>(*text - L'0');
    return true;
}

} // namespace

bool RegisteredVersionMatches(const String& fileVersion, const String& registeredVersion) {
    if (fileVersion.IsEmpty() || !registeredVersion.HasBuffer())
        return false;
    if (registeredVersion.IsEmpty())
        return true;
    const wchar_t* file = fileVersion.Text();
    const wchar_t* registered = registeredVersion.Text();
    for (;;) {
        unsigned long fileNumber = 0;
        unsigned long registeredNumber = 0;
        if (!ReadNumber(registered, registeredNumber) || !ReadNumber(file, fileNumber) ||
            fileNumber != registeredNumber)
            return false;
        if (*registered == L'\0')
            return true;
        if (*registered != L'.' || *file != L'.')
            return false;
        ++registered;
        ++file;
    }
}

} // namespace qor
