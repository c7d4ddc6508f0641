/*
 * Checks qor::String, a wide-character string that tells "no buffer at all" from "a buffer holding
 * empty text". The tests share nothing but the Show helper, so they can run in any order. Two of
 * them are tables: a loop builds a fresh string per row, applies one operation and compares the
 * outcome. The rest follow single strings through construction, joining, cutting and direct buffer
 * access. Results are mostly judged through Compare, which itself treats the two empty states
 * differently.
 */
#include "String.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using qor::String;

namespace {

// Prints a string for failure messages. The missing buffer is shown without quotes, so it can't be
// mistaken for empty text, which prints as a pair of quotes.
std::string Show(const String& s) {
    if (!s.HasBuffer())
        return "<no buffer>";
    std::string bytes;
    // Characters from 128 up become '?', which keeps the output plain ASCII but means two
    // different strings can print alike.
    for (const wchar_t* p = s.Text(); *p; ++p)
        bytes.push_back(*p < 128 ? static_cast<char>(*p) : '?');
    return "\"" + bytes + "\"";
}

} // namespace

TEST(String, TwoEmptyStatesAreKeptApart) {
    String none;
    String fromEmpty(L"");
    // The cast picks the wide overload. Construction from a wide null yields a buffer, while
    // assigning the same null further down drops it.
    String fromNull(static_cast<const wchar_t*>(nullptr));
    String fromNarrowEmpty("");

    EXPECT_FALSE(none.HasBuffer());
    EXPECT_EQ(none.GetCapacity(), 0);
    EXPECT_TRUE(fromEmpty.HasBuffer());
    EXPECT_EQ(fromEmpty.GetCapacity(), 1);
    EXPECT_TRUE(fromNull.HasBuffer());
    EXPECT_FALSE(fromNarrowEmpty.HasBuffer());

    EXPECT_EQ(fromEmpty.Compare(L""), 0);
    EXPECT_EQ(fromNull.Compare(L""), 0);
    // Without a buffer, Compare gives 0 only against null; against L"" it gives 1. A result of 0
    // against L"" therefore also proves that a buffer exists.
    EXPECT_EQ(none.Compare(L""), 1);
    EXPECT_EQ(none.Compare(nullptr), 0);
    EXPECT_EQ(fromEmpty.Compare(nullptr), -1);
    EXPECT_EQ(none.Length(), 0);
    EXPECT_EQ(fromEmpty.Length(), 0);

    String copyOfNone(none);
    EXPECT_FALSE(copyOfNone.HasBuffer());
    fromEmpty.Clear();
    EXPECT_FALSE(fromEmpty.HasBuffer());
    String assigned(L"x");
    assigned = static_cast<const wchar_t*>(nullptr);
    EXPECT_FALSE(assigned.HasBuffer());
}

// Find and FindNoCase disagree on purpose in this table: a null part gives -1 from Find but 0 from
// FindNoCase, and a string without buffer does the same when searched for L"".
TEST(String, SearchTable) {
    struct Case {
        const wchar_t* text;  // null: a string without buffer
        const char* op;
        const wchar_t* part;
        int start;
        int expected;
    } cases[] = {
        {L"abcd", "Find", L"", 3, 3},
        {L"abcd", "Find", L"", 5, -1},
        {L"abcd", "Find", L"cd", 4, -1},
        {L"abcd", "Find", L"cd", 0, 2},
        {L"abcd", "Find", nullptr, 0, -1},
        {L"abcd", "Find", L"a", -1, -1},
        {nullptr, "Find", L"", 0, -1},
        {L"abcd", "FindNoCase", nullptr, 0, 0},
        {L"/v/qn", "FindNoCase", L"/V", 0, 0},
        {L"/app", "Find", L"/APP", 0, -1},
        {L"/app", "FindNoCase", L"/APP", 0, 0},
        {L"xALLx", "FindNoCase", L"all", 0, 1},
        {nullptr, "FindNoCase", L"", 0, 0},
        {L"C:\\dir\\file", "FindLast", L"\\", 0, 6},
        {L"file", "FindLast", L"\\", 0, -1},
    };
    for (const Case& c : cases) {
        String s = c.text ? String(c.text) : String();
        std::string op = c.op;
        // An op that is neither of the first two names runs FindLast, which ignores the row's
        // start.
        int got = op == "Find" ? s.Find(c.part, c.start)
                : op == "FindNoCase" ? s.FindNoCase(c.part, c.start)
                : s.FindLast(c.part);
        EXPECT_EQ(got, c.expected) << op << " on " << Show(s) << " from " << c.start;
    }
}

TEST(String, ChangesInPlaceTable) {
    struct Case {
        const wchar_t* text;
        std::function<void(String&)> change;
        const char* what;
        const wchar_t* expected;
    } cases[] = {
        {L"abcd", [](String& s) { s.Truncate(2); }, "Truncate(2)", L"ab"},
        {L"abcd", [](String& s) { s.Truncate(9); }, "Truncate(9)", L"abcd"},
        {L"abcd", [](String& s) { s.Truncate(-1); }, "Truncate(-1)", L""},
        {L"abcd", [](String& s) { s.KeepRight(2); }, "KeepRight(2)", L"cd"},
        {L"abcd", [](String& s) { s.KeepRight(4); }, "KeepRight(4)", L"abcd"},
        {L"abcd", [](String& s) { s.KeepRight(7); }, "KeepRight(7)", L"abcd"},
        {L"abcd", [](String& s) { s.KeepRight(0); }, "KeepRight(0)", L""},
        {L"abcd", [](String& s) { s.KeepRight(-3); }, "KeepRight(-3)", L""},
        {L"x", [](String& s) { s = -123; }, "=(-123)", L"-123"},
        {L"x", [](String& s) { s = 0; }, "=(0)", L"0"},
        {L"aBz\u00e9", [](String& s) { s.MakeUpper(); }, "MakeUpper", L"ABZ\u00e9"},
        {L"abc", [](String& s) { s.MakeReverse(); }, "MakeReverse", L"cba"},
        {L"old", [](String& s) { s.Format(L"%s", L""); }, "Format empty result", L"old"},
        {L"old", [](String& s) { s.Format(L"%s-%d-%u-%x-%X-%#x-%02u", L"a", -1, 7u, 255u, 255u, 0x6du, 5u); },
         "Format conversions", L"a--1-7-ff-FF-0x6d-05"},
    };
    for (const Case& c : cases) {
        String s(c.text);
        c.change(s);
        // Because Compare returns 1 for a missing buffer, rows expecting L"", such as Truncate(-1)
        // and KeepRight(0), also require the buffer to survive.
        EXPECT_EQ(s.Compare(c.expected), 0) << c.what << " gave " << Show(s);
    }
}

TEST(String, TruncateKeepsTheAllocation) {
    String s(L"abcd");
    s.Truncate(2);
    // Four characters plus the terminator make 5, and neither cut shrinks it.
    EXPECT_EQ(s.GetCapacity(), 5);
    s.KeepRight(1);
    EXPECT_EQ(s.GetCapacity(), 5);
    EXPECT_EQ(s.Compare(L"b"), 0);
}

TEST(String, FormatCutsAtTheFormattersLimit) {
    std::wstring longText(3000, L'x');
    String s;
    s.Format(L"%s", longText.c_str());
    EXPECT_EQ(s.Length(), 1023);
}

// Results are exactly -1, 0 or 1, so a raw character difference would fail here.
TEST(String, CompareTable) {
    EXPECT_EQ(String(L"a").Compare(L"b"), -1);
    EXPECT_EQ(String(L"b").Compare(L"a"), 1);
    EXPECT_EQ(String(L"ab").Compare(L"a"), 1);
    EXPECT_EQ(String(L"a").Compare(L"ab"), -1);
    EXPECT_EQ(String(L"\u00e9").Compare(L"z"), 1);  // unsigned 16-bit order
}

TEST(String, Concatenation) {
    String none;
    String abc(L"abc");
    EXPECT_EQ((abc + String(L"de")).Compare(L"abcde"), 0);
    EXPECT_EQ((abc + L"de").Compare(L"abcde"), 0);
    EXPECT_EQ((abc + none).Compare(L"abc"), 0);
    EXPECT_EQ((none + abc).Compare(L"abc"), 0);

    String bothNone = none + none;
    EXPECT_TRUE(bothNone.HasBuffer());
    EXPECT_EQ(bothNone.Compare(L""), 0);

    // A null operand empties the whole result: "abc" is lost, unlike joining with a bufferless
    // String, which keeps it.
    String withNull = abc + static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(withNull.HasBuffer());
    EXPECT_EQ(withNull.Compare(L""), 0);
}

// Bytes are widened without sign: 0xe9 must stay 0x00e9, where sign extension would give 0xffe9.
TEST(String, NarrowTextBecomesBytesOfTheSameValue) {
    String s("a\xe9\xff");
    ASSERT_EQ(s.Length(), 3);
    EXPECT_EQ(s.Text()[1], 0xe9);
    EXPECT_EQ(s.Text()[2], 0xff);
}

TEST(String, GetBufferKeepsTheTextAndTerminates) {
    String s(L"abc");
    wchar_t* buffer = s.GetBuffer(260);
    EXPECT_GE(s.GetCapacity(), 260);
    // The requested size includes the terminator, so index 259 is the last of 260 and must already
    // be zero.
    EXPECT_EQ(buffer[259], L'\0');
    EXPECT_EQ(s.Compare(L"abc"), 0);

    String fresh;
    fresh.GetBuffer(4);
    // Writing through Text() shows that it points at the buffer GetBuffer made; "xyz" and its
    // terminator fill all four places.
    wcscpy_s(const_cast<wchar_t*>(fresh.Text()), 4, L"xyz");
    EXPECT_EQ(fresh.Compare(L"xyz"), 0);
}
