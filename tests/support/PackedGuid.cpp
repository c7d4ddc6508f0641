#include "PackedGuid.h"

namespace testenv {

namespace {

const size_t kDigits = 32;
// The groups whose digits go reversed: where each starts and how long it is.
const size_t kReversedGroups[][2] = {{0, 8}, {8, 4}, {12, 4}};
const size_t kSwappedFrom = 16;

// The mapping is its own inverse: packing the packed digits gives the GUID's digits back.
std::wstring Shuffle(const std::wstring& digits) {
    std::wstring shuffled;
    for (const size_t* group : kReversedGroups)
        shuffled.append(digits.rbegin() + static_cast<std::ptrdiff_t>(kDigits - group[0] - group[1]),
                        digits.rbegin() + static_cast<std::ptrdiff_t>(kDigits - group[0]));
    for (size_t at = kSwappedFrom; at < kDigits; at += 2) {
        shuffled.push_back(digits[at + 1]);
        shuffled.push_back(digits[at]);
    }
    return shuffled;
}

} // namespace

std::wstring Packed(const std::wstring& bracedGuid) {
    std::wstring digits;
    for (wchar_t c : bracedGuid)
        if (c != L'{' && c != L'}' && c != L'-')
            digits.push_back(c);
    return digits.size() == kDigits ? Shuffle(digits) : std::wstring();
}

std::wstring Unpacked(const std::wstring& packed) {
    if (packed.size() != kDigits)
        return std::wstring();
    std::wstring digits = Shuffle(packed);
    return L"{" + digits.substr(0, 8) + L"-" + digits.substr(8, 4) + L"-" + digits.substr(12, 4) + L"-" +
           digits.substr(16, 4) + L"-" + digits.substr(20) + L"}";
}

} // namespace testenv
