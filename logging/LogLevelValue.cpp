#include "LogLevelValue.h"

#include <string.h>

namespace {

// Beyond this a decimal text is no level anyone meant; it is ignored, never wrapped.
const ULONGLONG kLargestLevel = 0x7FFFFFFF;

bool LevelFromDecimal(const wchar_t* text, size_t length, LONG& level) {
    while (length > 0 && text[length - 1] == L'\0')
        --length;  // the string's terminator, when the value holds it
    if (length == 0)
        return false;
    ULONGLONG value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        value = value * 10 + static_cast<ULONGLONG>(text[i] - L'0');
        if (value > kLargestLevel)
            return false;
    }
    level = static_cast<LONG>(value);
    return true;
}

} // namespace

bool LevelFromValue(DWORD type, const BYTE* data, DWORD size, LONG& level) {
    if (!data)
        return false;
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD value;
        memcpy(&value, data, sizeof value);
        level = static_cast<LONG>(value);
        return true;
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ)
        return LevelFromDecimal(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t), level);
    return false;
}
