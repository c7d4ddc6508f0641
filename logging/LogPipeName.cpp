/*
 * Makes, hands on and checks the text that ties loggers to one run's pipe. A run part from
 * MakeRunPart goes into the environment through HandOver, comes back through Handed and becomes a
 * pipe name in the constructor. Handed and the constructor both test it with IsRunPart, so text of
 * another form gives no name.
 */
#include "LogPipeName.h"

#include <wincrypt.h>

#include <stdio.h>
#include <wchar.h>

#include "KitNames.h"

namespace {

const wchar_t kRunPrivateName[] = L"%s.%s";
const wchar_t kRunPartFormat[] = L"%lu.";
const wchar_t kHexDigits[] = L"0123456789abcdef";
const size_t kRandomBytes = 16;
// The largest 32-bit process id, 4294967295, has ten digits.
const size_t kLongestProcessId = 10;

bool IsDecimal(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsHex(wchar_t c) { return IsDecimal(c) || (c >= L'a' && c <= L'f'); }

bool RandomBytes(BYTE* bytes, DWORD count) {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
        return false;
    BOOL made = CryptGenRandom(provider, count, bytes);
    CryptReleaseContext(provider, 0);
    return made != FALSE;
}

} // namespace

LogPipeName::LogPipeName() { wcscpy_s(text_, kCapacity, kLogPipeName); }

LogPipeName::LogPipeName(const wchar_t* runPart) {
    text_[0] = L'\0';
    if (IsRunPart(runPart))
        _snwprintf_s(text_, kCapacity, _TRUNCATE, kRunPrivateName, kLogPipeName, runPart);
}

bool LogPipeName::MakeRunPart(wchar_t (&runPart)[kRunPartCapacity]) {
    BYTE random[kRandomBytes];
    if (!RandomBytes(random, kRandomBytes))
        return false;
    int length = _snwprintf_s(runPart, kRunPartCapacity, _TRUNCATE, kRunPartFormat,
                              static_cast<unsigned long>(GetCurrentProcessId()));
    if (length < 0)
        return false;
    // At most 11 characters stand before this point, so with 32 digits and the terminator 44 of
    // the 48 places are used. A byte 0xA7 becomes "a7".
    wchar_t* digit = runPart + length;
    for (BYTE byte : random) {
        *digit++ = kHexDigits[byte >> 4];
        *digit++ = kHexDigits[byte & 0x0F];
    }
    *digit = L'\0';
    return true;
}

bool LogPipeName::IsRunPart(const wchar_t* text) {
    if (!text)
        return false;
    size_t digits = 0;
    while (IsDecimal(text[digits]))
        ++digits;
    if (digits == 0 || digits > kLongestProcessId || text[digits] != L'.')
        return false;
    const wchar_t* random = text + digits + 1;
    // A terminator is no hexadecimal digit, so a text that is too short ends the loop before
    // anything behind it is read.
    for (size_t i = 0; i < 2 * kRandomBytes; ++i)
        if (!IsHex(random[i]))
            return false;
    return random[2 * kRandomBytes] == L'\0';
}

void LogPipeName::HandOver(const wchar_t* runPart) { SetEnvironmentVariableW(kLogPipeRunVariable, runPart); }

bool LogPipeName::Handed(wchar_t (&runPart)[kRunPartCapacity]) {
    DWORD length = GetEnvironmentVariableW(kLogPipeRunVariable, runPart, kRunPartCapacity);
    // Zero means unset or empty. For a value that does not fit, the call returns the size needed
    // and leaves the buffer undefined, hence the reset.
    if (length == 0 || length >= kRunPartCapacity) {
        runPart[0] = L'\0';
        return false;
    }
    return IsRunPart(runPart);
}
