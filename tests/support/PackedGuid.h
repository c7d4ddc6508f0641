#pragma once

#include <string>

// The Windows Installer's packed form of a GUID, which names its registry keys and values:
// {AABBCCDD-EEFF-GGHH-IIJJ-KKLLMMNNOOPP} gives the first three groups reversed digit by digit,
// then each byte of the last two groups with its two digits swapped.
namespace testenv {

std::wstring Packed(const std::wstring& bracedGuid);  // empty unless the text holds 32 digits
std::wstring Unpacked(const std::wstring& packed);    // braced; empty unless 32 characters

} // namespace testenv
