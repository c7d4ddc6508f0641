/*
 * Checks the letter-case-blind search of a text for any of a row of strings, and the list of bad
 * codes that the clean-up object fills. The list tests feed codes to one object, read its list
 * back through a helper after each call, and use a log reader made beforehand to see which lines
 * those calls wrote.
 */
#include "TaviCleanUp.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CleanupTestSupport.h"

namespace {

const char kOverrunLine[] = "*** GUID Buffer overrun. Increase array length ***";

// Reads just the first `count` slots, in order, so one comparison with a vector checks number,
// order and text together.
std::vector<std::string> Listed(const qor::TaviCleanUp& cleanUp) {
    std::vector<std::string> codes;
    for (int i = 0; i < cleanUp.count; ++i)
        codes.push_back(cleanuptest::N(cleanUp.badCodes[i].Text()));
    return codes;
}

} // namespace

TEST(ContainsAnyNoCase, FindsAnyOfTheFirstSlotsInsideTheText) {
    const qor::String slots[] = {qor::String(L"XYZ"), qor::String(L"cde"), qor::String(L"\u00E4bc")};
    struct Case {
        const wchar_t* text;
        int n;
        bool expected;
    };
    const Case cases[] = {
        {L"abCDEf", 2, true},          // inside the text, letter case ignored
        {L"abCDEf", 1, false},         // only the first n slots count
        {L"abCDEf", 0, false},         // no slots, no match
        {L"xyz", 1, true},
        {L"xy", 1, false},             // the slot must be inside the text, not the reverse
        {nullptr, 3, false},           // a null text holds nothing
        {L"", 3, false},
        {L"\u00C4BC", 3, false},       // only A to Z are folded
        {L"\u00E4BC", 3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qor::ContainsAnyNoCase(c.text, slots, c.n), c.expected)
            << cleanuptest::N(c.text ? c.text : L"(null)") << " n=" << c.n;
}

TEST(ContainsAnyNoCase, SlotsWithoutTextMatchNothing) {
    // A slot without text must not count as an empty string, which would be found inside every
    // text.
    const qor::String slots[2];
    EXPECT_FALSE(qor::ContainsAnyNoCase(L"anything", slots, 2));
}

TEST(ContainsAnyNoCase, LeavesTextAndSlotsAsTheyWere) {
    const qor::String slots[] = {qor::String(L"ABC")};
    // A writable array, not a literal, so that folding letters in place would show in the
    // comparison below.
    wchar_t text[] = L"xABCx";
    EXPECT_TRUE(qor::ContainsAnyNoCase(text, slots, 1));
    EXPECT_STREQ(text, L"xABCx");
    EXPECT_STREQ(slots[0].Text(), L"ABC");
}

TEST(RecordBadCode, ListsNewCodesOnly) {
    qor::TaviCleanUp cleanUp;
    EXPECT_EQ(cleanUp.count, 0);
    cleanuptest::OwnLog log;
    struct Step {
        const wchar_t* code;
        std::vector<std::string> listedAfter;
    };
    // The steps share one object, so each expected list includes what earlier steps added.
    // Containment counts one way: a code that holds a listed one is dropped, but "9E24B7C1",
    // itself held by a listed one, is added.
    const Step steps[] = {
        {L"9E24B7C15A08D63F7C1E5D90A36B2F48", {"9E24B7C15A08D63F7C1E5D90A36B2F48"}},
        {L"9e24b7c15a08d63f7c1e5d90a36b2f48", {"9E24B7C15A08D63F7C1E5D90A36B2F48"}},   // same code, other case
        {L"XX9E24B7C15A08D63F7C1E5D90A36B2F48", {"9E24B7C15A08D63F7C1E5D90A36B2F48"}}, // holds a listed code
        {L"9E24B7C1", {"9E24B7C15A08D63F7C1E5D90A36B2F48", "9E24B7C1"}},                // only a part of one
        {nullptr, {"9E24B7C15A08D63F7C1E5D90A36B2F48", "9E24B7C1"}},
        {L"", {"9E24B7C15A08D63F7C1E5D90A36B2F48", "9E24B7C1"}},
    };
    for (const Step& step : steps) {
        cleanUp.RecordBadCode(step.code);
        EXPECT_EQ(Listed(cleanUp), step.listedAfter) << cleanuptest::N(step.code ? step.code : L"(null)");
    }
    EXPECT_TRUE(log.Messages().empty());
}

TEST(RecordBadCode, AFullListRefusesEveryCodeWithTheOverrunLine) {
    qor::TaviCleanUp cleanUp;
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) {
        wchar_t code[33];
        // Pads to 32 digits, and the 33rd element takes the terminating null. Codes of equal
        // length that differ cannot contain one another, so all ten are listed.
        swprintf_s(code, L"%032d", i + 1);
        cleanUp.RecordBadCode(code);
        ten.push_back(cleanuptest::N(code));
    }
    ASSERT_EQ(Listed(cleanUp), ten);

    struct Case {
        const wchar_t* code;
    };
    // A new code, a listed one, an empty one and null: on a full list even those that would add
    // nothing must log the line.
    const Case cases[] = {{L"00000000000000000000000000000099"}, {L"00000000000000000000000000000001"}, {L""},
                          {nullptr}};
    for (const Case& c : cases) {
        // Made anew for each case, so that exactly one line is expected each time.
        cleanuptest::OwnLog log;
        cleanUp.RecordBadCode(c.code);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kOverrunLine})
            << cleanuptest::N(c.code ? c.code : L"(null)");
        EXPECT_EQ(Listed(cleanUp), ten);
    }
}

TEST(TaviCleanUp, StartsEmptyWithTheKeptUninstallKey) {
    qor::TaviCleanUp cleanUp;
    EXPECT_EQ(cleanUp.count, 0);
    // Goes through the whole array, not just the first `count` slots.
    for (const qor::String& slot : cleanUp.badCodes)
        EXPECT_FALSE(slot.HasBuffer());
    EXPECT_STREQ(cleanUp.usedUninstallKey.Text(), L"");
    EXPECT_STREQ(cleanUp.usedInstallCode.Text(), L"");
    EXPECT_STREQ(cleanUp.keepUninstallKey.Text(), L"{5D1A6C03-4E72-49B8-A3F5-60C8E2B91D47}");
}
