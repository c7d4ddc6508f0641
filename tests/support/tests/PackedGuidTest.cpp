/*
 * Checks the conversion between a GUID in braces and its packed form of 32 digits in both
 * directions, using one table for both.
 */
#include "PackedGuid.h"

#include <gtest/gtest.h>

#include "Text.h"

namespace {

struct Row {
    const wchar_t* guid;
    const wchar_t* packed;
};

// The product's upgrade code as the Windows Installer names its keys, and codes whose digits
// show each move.
const Row kRows[] = {
    {L"{1C7B42E9-80A5-F36D-C7E1-D5093AB6F284}", L"9E24B7C15A08D63F7C1E5D90A36B2F48"},
    {L"{01234567-89AB-CDEF-0123-456789ABCDEF}", L"76543210BA98FEDC1032547698BADCFE"},
    {L"{00000000-0000-0000-0000-000000000000}", L"00000000000000000000000000000000"},
};

// In the second row the first three groups are reversed whole, 01234567 to 76543210 and 89AB to
// BA98, while the last two swap digits in pairs, 0123 to 1032.
TEST(PackedGuid, PacksAndUnpacks) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(testenv::Narrow(row.guid));
        EXPECT_EQ(testenv::Packed(row.guid), row.packed);
        EXPECT_EQ(testenv::Unpacked(row.packed), row.guid);
    }
}

TEST(PackedGuid, TextsOfAnotherLengthGiveNothing) {
    // One digit missing inside the braces, then 31 and 33 digits; both functions must answer each
    // with an empty string.
    const wchar_t* const texts[] = {L"", L"{1C7B42E9-80A5-F36D-C7E1-D5093AB6F28}", L"9E24B7C15A08D63F7C1E5D90A36B2F4",
                                    L"9E24B7C15A08D63F7C1E5D90A36B2F480"};
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(testenv::Narrow(text));
        EXPECT_EQ(testenv::Packed(text), L"");
        EXPECT_EQ(testenv::Unpacked(text), L"");
    }
}

} // namespace
