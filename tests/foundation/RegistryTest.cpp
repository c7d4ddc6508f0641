// qor::RegKey against a scratch key under HKEY_CURRENT_USER, and the registry dump read back
// from the log file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LogFile.h"
#include "LogLines.h"
#include "RegKey.h"
#include "RegistryDump.h"
#include "RegistryOverlay.h"
#include "TestEnvironment.h"

using qor::RegKey;
using qor::String;

namespace {

const char kTag[] = "PRE_INST_CLN";

std::string Show(const String& text) { return text.HasBuffer() ? testenv::Narrow(text.Text()) : "<no buffer>"; }

// A key of this test's own, removed with everything below it when the object goes.
class ScratchKey {
public:
    ScratchKey() : path_(L"Software\\KitTest\\Registry" + std::to_wstring(GetCurrentProcessId())) {
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        MakeKey(L"");
    }
    ~ScratchKey() { RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }

    const std::wstring& Path() const { return path_; }
    std::wstring Under(const std::wstring& sub) const { return sub.empty() ? path_ : path_ + L"\\" + sub; }

    void MakeKey(const std::wstring& sub) const {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Under(sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void SetRaw(const std::wstring& sub, const std::wstring& name, DWORD type, const void* data, DWORD bytes) const {
        MakeKey(sub);
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, Under(sub).c_str(), name.c_str(), type, data, bytes),
                  ERROR_SUCCESS);
    }
    void SetString(const std::wstring& sub, const std::wstring& name, const std::wstring& text) const {
        SetRaw(sub, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    void SetDword(const std::wstring& sub, const std::wstring& name, DWORD value) const {
        SetRaw(sub, name, REG_DWORD, &value, sizeof value);
    }

private:
    std::wstring path_;
};

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        CLOGFile::Destroy();
        folder_ = testenv::TempDir();
        logPath_ = folder_ + L"\\dump.txt";
        CLOGFile::Get(logPath_.c_str());  // the cleanup logger takes a path with a drive as its file
    }
    void TearDown() override {
        CLOGFile::Destroy();
        testenv::RemoveTree(folder_);
    }

    // The logged texts after the header block.
    std::vector<std::string> Logged() const {
        std::vector<std::string> texts = testenv::TextsOf(testenv::SplitLines(testenv::ReadFile(logPath_)), kTag);
        return texts.size() <= 7 ? std::vector<std::string>() : std::vector<std::string>(texts.begin() + 7, texts.end());
    }

    ScratchKey scratch_;
    std::wstring folder_;
    std::wstring logPath_;
};

std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

} // namespace

TEST_F(Registry, OpenCreateAndClose) {
    RegKey key;
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, scratch_.Under(L"Missing").c_str()), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key.IsOpen());

    EXPECT_EQ(key.Create(HKEY_CURRENT_USER, scratch_.Under(L"Made").c_str(), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(key.IsOpen());
    // Reused without Close: the key held before is let go and the new one taken.
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, scratch_.Path().c_str()), ERROR_SUCCESS);
    EXPECT_EQ(key.SubKeyCount(), 1u);
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, scratch_.Under(L"Missing").c_str()), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key.IsOpen());

    RegKey root;
    EXPECT_EQ(root.Open(HKEY_CURRENT_USER, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(root.IsOpen());
    root.Close();
    EXPECT_FALSE(root.IsOpen());
    EXPECT_EQ(root.SubKeyCount(), 0u);
    EXPECT_EQ(root.ValueCount(), 0u);
}

TEST_F(Registry, EnumeratesSubkeysDownwardsAndValuesUpwards) {
    for (const wchar_t* name : {L"A", L"B", L"C"})
        scratch_.MakeKey(name);
    // Names in alphabetical order: Wine lists values sorted, Windows in the order of creation.
    scratch_.SetString(L"", L"A1", L"1");
    scratch_.SetDword(L"", L"B2", 2);
    scratch_.SetString(L"", std::wstring(259, L'c'), L"longest name that fits");
    scratch_.SetString(L"", std::wstring(260, L'd'), L"too long");

    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, scratch_.Path().c_str()), ERROR_SUCCESS);
    ASSERT_EQ(key.SubKeyCount(), 3u);
    EXPECT_EQ(key.ValueCount(), 4u);
    std::string subkeys;
    String name;
    for (DWORD index = key.SubKeyCount() - 1; key.EnumSubKey(index, name) == ERROR_SUCCESS; --index)
        subkeys += Show(name) + ",";
    EXPECT_EQ(subkeys, "C,B,A,");

    struct Case {
        DWORD index;
        LONG result;
        std::string name;
    } cases[] = {
        {0, ERROR_SUCCESS, "A1"},
        {1, ERROR_SUCCESS, "B2"},
        {2, ERROR_SUCCESS, std::string(259, 'c')},
        {3, ERROR_MORE_DATA, ""},
        {4, ERROR_NO_MORE_ITEMS, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        LONG result = key.EnumValueName(c.index, name);
        EXPECT_EQ(result, c.result);
        if (result == ERROR_SUCCESS) {
            EXPECT_EQ(Show(name), c.name);
        }
        EXPECT_GE(name.GetCapacity(), 260);
    }
}

TEST_F(Registry, QueryStringReadsAnyValueAsTerminatedText) {
    const wchar_t unterminated[] = {L'a', L'b', L'c'};
    const char odd[] = {'x', 0, 'y', 0, 'z'};
    const DWORD dword = 0x00420041;  // 'A', 'B' in UTF-16
    scratch_.SetString(L"", L"Text", L"hello");
    scratch_.SetRaw(L"", L"Unterminated", REG_SZ, unterminated, sizeof unterminated);
    scratch_.SetRaw(L"", L"Odd", REG_BINARY, odd, sizeof odd);
    scratch_.SetRaw(L"", L"NoData", REG_SZ, nullptr, 0);
    scratch_.SetRaw(L"", L"Dword", REG_DWORD, &dword, sizeof dword);

    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, scratch_.Path().c_str()), ERROR_SUCCESS);
    struct Case {
        const wchar_t* name;
        std::string expected;  // the text starts as "previous"
    } cases[] = {
        {L"Text", "hello"},      {L"Unterminated", "abc"}, {L"Odd", "xy"},
        {L"NoData", "previous"}, {L"Missing", "previous"}, {L"Dword", "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testenv::Narrow(c.name));
        String text(L"previous");
        key.QueryString(c.name, text);
        EXPECT_EQ(Show(text), c.expected);
    }
}

TEST_F(Registry, QueryDwordAndValueType) {
    scratch_.SetDword(L"", L"Number", 0xff);
    scratch_.SetString(L"", L"Text", L"a longer text");
    const BYTE bytes[] = {1, 2, 3};
    scratch_.SetRaw(L"", L"Bytes", REG_BINARY, bytes, sizeof bytes);

    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, scratch_.Path().c_str()), ERROR_SUCCESS);
    struct Case {
        const wchar_t* name;
        DWORD type;
        DWORD value;  // preset 7
    } cases[] = {
        {L"Number", REG_DWORD, 0xff},
        {L"Text", REG_SZ, 7},  // does not fit four bytes: the preset stays
        {L"Bytes", REG_BINARY, 0x030201},
        {L"Missing", REG_NONE, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testenv::Narrow(c.name));
        EXPECT_EQ(key.ValueType(c.name), c.type);
        DWORD value = 7;
        key.QueryDword(c.name, value);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(Registry, DeleteValueAndTree) {
    scratch_.SetString(L"Doomed\\Deep", L"V", L"x");
    scratch_.SetString(L"", L"Gone", L"x");
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, scratch_.Path().c_str()), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteValue(L"Gone"), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteTree(L"Doomed"), ERROR_SUCCESS);
    EXPECT_NE(key.DeleteValue(L"Gone"), ERROR_SUCCESS);
    EXPECT_NE(key.DeleteTree(L"Doomed"), ERROR_SUCCESS);
    EXPECT_EQ(key.ValueCount(), 0u);
    EXPECT_EQ(key.SubKeyCount(), 0u);
}

// A value far longer than any line: read whole; its value text "name = data" is cut where the
// Windows formatter stops (1,023 characters) and the values after it are still listed.
TEST_F(Registry, HugeStringValues) {
    const std::wstring huge(500000, L'h');
    scratch_.SetString(L"", L"A", L"before");
    scratch_.SetString(L"", L"Huge", huge);
    scratch_.SetString(L"", L"Z", L"after");

    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, scratch_.Path().c_str()), ERROR_SUCCESS);
    String text;
    key.QueryString(L"Huge", text);
    EXPECT_EQ(text.Length(), static_cast<int>(huge.size()));
    key.Close();

    qor::DumpRegistry(HKEY_CURRENT_USER, scratch_.Path().c_str());
    const std::string path = "HKEY_0x80000001\\" + testenv::Narrow(scratch_.Path());
    std::string valueText = "Huge = " + std::string(huge.size(), 'h');
    valueText.resize(1023);
    const std::string cut = path + "\\" + valueText;
    std::vector<std::string> logged = Logged();
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0], path + "\\");
    EXPECT_EQ(logged[1], path + "\\A = before");
    EXPECT_EQ(logged[2].size(), cut.size());
    EXPECT_TRUE(logged[2] == cut) << logged[2].substr(0, 80);
    EXPECT_EQ(logged[3], path + "\\Z = after");
}

TEST_F(Registry, DumpListsSubkeysLastFirstThenValues) {
    scratch_.SetString(L"A", L"InA", L"a");
    scratch_.MakeKey(L"B\\Deep");
    scratch_.SetDword(L"C", L"InC", 1);
    const BYTE bytes[] = {1, 2};
    // Value names in alphabetical order, so that Wine and Windows list them alike.
    scratch_.SetString(L"", L"Address", L"text");
    scratch_.SetRaw(L"", L"Blank", REG_SZ, nullptr, 0);
    scratch_.SetDword(L"", L"Count", 255);
    scratch_.SetRaw(L"", L"Data", REG_BINARY, bytes, sizeof bytes);
    scratch_.SetRaw(L"", L"Expand", REG_EXPAND_SZ, L"%TEMP%", 14);

    qor::DumpRegistry(HKEY_CURRENT_USER, scratch_.Path().c_str());

    const std::string key = "HKEY_0x80000001\\" + testenv::Narrow(scratch_.Path());
    std::vector<std::string> expected = {
        key + "\\",
        key + "\\C\\",
        key + "\\C\\InC = 0x1",
        key + "\\B\\",
        key + "\\B\\Deep\\",
        key + "\\A\\",
        key + "\\A\\InA = a",
        key + "\\Address = text",
        key + "\\Blank = ",
        key + "\\Count = 0xff",
        key + "\\Data =",
        key + "\\Expand =",
    };
    EXPECT_EQ(Lines(Logged()), Lines(expected));
}

// An open key given as the root with no path is dumped itself; names stand bare under it.
TEST_F(Registry, DumpWithoutPathListsTheRootItself) {
    scratch_.SetString(L"Sub", L"V", L"v");
    scratch_.SetDword(L"", L"Top", 3);
    RegKey parent;
    ASSERT_EQ(parent.Open(HKEY_CURRENT_USER, scratch_.Path().c_str()), ERROR_SUCCESS);
    char rootText[32];
    std::snprintf(rootText, sizeof rootText, "HKEY_0x%x",
                  static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(parent.Handle())));
    const std::string root = rootText;

    qor::DumpRegistry(parent.Handle(), nullptr);
    qor::DumpRegistry(parent.Handle(), L"");
    std::vector<std::string> once = {root + "\\\\", root + "\\Sub\\", root + "\\Sub\\V = v", root + "\\Top = 0x3"};
    std::vector<std::string> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(Lines(Logged()), Lines(expected));
}

TEST_F(Registry, DumpOfAMissingKeySaysSoAndPrintsTheRootAs32Bits) {
    qor::DumpRegistry(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KitTest\\NoSuchKey");
    qor::DumpRegistry(HKEY_CURRENT_USER, scratch_.Under(L"Gone").c_str());
    std::vector<std::string> expected = {
        "Could not open HKEY_0x80000002\\SOFTWARE\\KitTest\\NoSuchKey",
        "Could not open HKEY_0x80000001\\" + testenv::Narrow(scratch_.Under(L"Gone")),
    };
    EXPECT_EQ(Lines(Logged()), Lines(expected));
}

TEST_F(Registry, DumpStopsListingValuesAtANameTooLongToRead) {
    scratch_.SetString(L"", L"Before", L"b");
    scratch_.SetString(L"", std::wstring(260, L'm'), L"too long");
    scratch_.SetString(L"", L"Next", L"n");
    qor::DumpRegistry(HKEY_CURRENT_USER, scratch_.Path().c_str());
    const std::string key = "HKEY_0x80000001\\" + testenv::Narrow(scratch_.Path());
    EXPECT_EQ(Lines(Logged()), Lines({key + "\\", key + "\\Before = b"}));
}

namespace {

// A key path of exactly `length` characters that begins with `base`, made of names of `letter`
// no longer than 200 characters (the registry takes names of up to 255).
std::wstring PathOfLength(const std::wstring& base, size_t length, wchar_t letter) {
    std::wstring path = base;
    while (path.size() < length) {
        size_t room = length - path.size() - 1;
        // Leave room for at least one more character after the next backslash.
        size_t take = room <= 200 ? room : (room - 200 < 2 ? 150 : 200);
        path += L"\\" + std::wstring(take, letter);
    }
    return path;
}

std::string Hkcu(const std::wstring& path) { return "HKEY_0x80000001\\" + testenv::Narrow(path); }

} // namespace

// The formatter cuts a child's path at 1,023 characters: cut, it would name the parent again (or
// another key), so a child whose path does not fit whole is reported once and never opened, and
// its siblings are still dumped.
TEST_F(Registry, DumpReportsAChildWhosePathDoesNotFitAndGoesOn) {
    const size_t kFits = 1023;
    const std::wstring kName = L"KKKKKKKK";
    for (size_t length : {1021u, 1022u, 1023u, 1024u, 1025u}) {
        SCOPED_TRACE(length);
        // P holds K (whose path has `length` characters, with a subkey S) and A, which the
        // downward walk visits after K.
        const std::wstring parent = PathOfLength(scratch_.Under(L"L" + std::to_wstring(length)),
                                                 length - 1 - kName.size(), L'M');
        const std::wstring deep = parent + L"\\" + kName;
        ASSERT_EQ(deep.size(), length);
        const std::wstring sub = scratch_.Path() + L"\\";
        scratch_.MakeKey(deep.substr(sub.size()) + L"\\S");
        scratch_.SetString(parent.substr(sub.size()) + L"\\A", L"Seen", L"yes");
        size_t before = Logged().size();

        qor::DumpRegistry(HKEY_CURRENT_USER, parent.c_str());

        std::vector<std::string> expected = {Hkcu(parent) + "\\"};
        if (length + 2 <= kFits) {
            expected.push_back(Hkcu(deep) + "\\");
            expected.push_back(Hkcu(deep + L"\\S") + "\\");
        } else if (length <= kFits) {
            expected.push_back(Hkcu(deep) + "\\");
            expected.push_back("Could not open " + Hkcu((deep + L"\\S").substr(0, kFits)));
        } else {
            expected.push_back("Could not open " + Hkcu(deep.substr(0, kFits)));
        }
        expected.push_back(Hkcu(parent + L"\\A") + "\\");
        expected.push_back(Hkcu(parent + L"\\A") + "\\Seen = yes");
        std::vector<std::string> logged = Logged();
        ASSERT_LE(before, logged.size());
        ASSERT_LT(logged.size() - before, 100u) << "the dump did not end";
        EXPECT_EQ(Lines(std::vector<std::string>(logged.begin() + static_cast<std::ptrdiff_t>(before), logged.end())),
                  Lines(expected));
    }
}

// However short the names, the dump goes no deeper than its bound below the key it was given;
// where it stops it says so once, and the values of the last level are still listed. The bound is
// the documented 128 levels, written here and not taken from the product: a changed bound fails.
TEST_F(Registry, DumpStopsOnceAtItsDepthBound) {
    const int kBound = 128;
    const int kLevels = kBound + 3;
    std::wstring chain;
    std::vector<std::wstring> paths = {scratch_.Path()};
    for (int level = 1; level <= kLevels; ++level) {
        chain += (chain.empty() ? L"" : L"\\") + std::wstring(L"d");
        paths.push_back(scratch_.Under(chain));
    }
    scratch_.MakeKey(chain);
    for (int level : {kBound - 1, kBound, kBound + 1})
        scratch_.SetDword(paths[level].substr(scratch_.Path().size() + 1), L"Level", static_cast<DWORD>(level));

    qor::DumpRegistry(HKEY_CURRENT_USER, scratch_.Path().c_str());

    std::vector<std::string> expected;
    for (int level = 0; level <= kBound; ++level)
        expected.push_back(Hkcu(paths[level]) + "\\");
    expected.push_back("Registry dump stops 128 levels deep, subkeys not listed: " + Hkcu(paths[kBound]));
    for (int level : {kBound, kBound - 1}) {
        char value[16];
        std::snprintf(value, sizeof value, "0x%x", static_cast<unsigned>(level));
        expected.push_back(Hkcu(paths[level]) + "\\Level = " + value);
    }
    EXPECT_EQ(Lines(Logged()), Lines(expected));
}

namespace {

std::vector<std::string> SubKeyNames(const RegKey& key) {
    std::vector<std::string> names;
    String name;
    for (DWORD index = 0; index < key.SubKeyCount(); ++index)
        names.push_back(key.EnumSubKey(index, name) == ERROR_SUCCESS ? Show(name) : "<error>");
    return names;
}

std::vector<std::string> ValueNames(const RegKey& key) {
    std::vector<std::string> names;
    String name;
    for (DWORD index = 0; index < key.ValueCount(); ++index)
        names.push_back(key.EnumValueName(index, name) == ERROR_SUCCESS ? Show(name) : "<error>");
    return names;
}

bool RawKeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

} // namespace

// A run that changes nothing: deletions and created keys are only noted in the overlay, and the
// reads after them see the registry as if they had been made.
TEST_F(Registry, UnderAnOverlayNothingChangesAndReadsSeeWhatWouldHaveChanged) {
    scratch_.SetString(L"A", L"Name", L"a");
    scratch_.SetString(L"B\\Deep", L"V", L"x");
    scratch_.SetString(L"C", L"Name", L"c");
    for (const wchar_t* name : {L"First", L"Second", L"Third"})
        scratch_.SetString(L"", name, L"text");
    {
        qor::RegistryOverlay overlay;
        RegKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, scratch_.Path().c_str()), ERROR_SUCCESS);
        EXPECT_EQ(key.DeleteTree(L"B"), ERROR_SUCCESS);
        EXPECT_EQ(key.DeleteValue(L"second"), ERROR_SUCCESS);  // names are compared as the registry does
        EXPECT_NE(key.DeleteTree(L"b"), ERROR_SUCCESS);         // already gone
        EXPECT_NE(key.DeleteValue(L"Second"), ERROR_SUCCESS);
        EXPECT_NE(key.DeleteTree(L"Missing"), ERROR_SUCCESS);
        EXPECT_EQ(overlay.DeletedKeys(), 1);
        EXPECT_EQ(overlay.DeletedValues(), 1);

        EXPECT_EQ(SubKeyNames(key), std::vector<std::string>({"A", "C"}));
        EXPECT_EQ(ValueNames(key), std::vector<std::string>({"First", "Third"}));
        String text(L"preset");
        key.QueryString(L"Second", text);
        EXPECT_EQ(Show(text), "preset");
        EXPECT_EQ(key.ValueType(L"Second"), static_cast<DWORD>(REG_NONE));
        RegKey gone;
        EXPECT_EQ(gone.Open(HKEY_CURRENT_USER, scratch_.Under(L"B\\Deep").c_str()), ERROR_FILE_NOT_FOUND);

        // Created keys are there and empty, those above them too; a deleted key can come back empty.
        RegKey made;
        EXPECT_EQ(made.Create(HKEY_CURRENT_USER, scratch_.Under(L"New\\Deeper").c_str(), nullptr), ERROR_SUCCESS);
        EXPECT_TRUE(made.IsOpen());
        EXPECT_EQ(made.SubKeyCount(), 0u);
        RegKey above;
        EXPECT_EQ(above.Open(HKEY_CURRENT_USER, scratch_.Under(L"New").c_str()), ERROR_SUCCESS);
        RegKey back;
        EXPECT_EQ(back.Create(HKEY_CURRENT_USER, scratch_.Under(L"B").c_str(), nullptr), ERROR_SUCCESS);
        EXPECT_EQ(ValueNames(back), std::vector<std::string>());
        EXPECT_EQ(gone.Open(HKEY_CURRENT_USER, scratch_.Under(L"B\\Deep").c_str()), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_TRUE(RawKeyExists(scratch_.Under(L"B\\Deep")));
    EXPECT_FALSE(RawKeyExists(scratch_.Under(L"New")));
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, scratch_.Path().c_str()), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key), std::vector<std::string>({"First", "Second", "Third"}));
    EXPECT_EQ(SubKeyNames(key), std::vector<std::string>({"A", "B", "C"}));
}

// A key a run has created and then deleted is gone with every key created below it, and only
// those: names that merely begin alike ("A1" beside "A") stay, and names are compared as the
// registry compares them, letter case aside.
TEST_F(Registry, UnderAnOverlayDeletingACreatedKeyTakesExactlyTheKeysBelowIt) {
    struct Case {
        const char* what;
        std::vector<std::wstring> created;
        const wchar_t* deleted;  // relative to the scratch key
        std::vector<std::wstring> gone;
        std::vector<std::wstring> kept;
    };
    const Case cases[] = {
        {"a sibling whose name begins alike sorts between the key and its subkeys",
         {L"A", L"A\\B", L"A1"}, L"A", {L"A", L"A\\B"}, {L"A1"}},
        {"the same in other letter cases",
         {L"a", L"a\\b", L"A1"}, L"A", {L"A", L"a\\B", L"A\\b"}, {L"a1"}},
        {"deeper keys, and keys below the look-alike siblings",
         {L"A\\B\\C", L"A!", L"A1\\B", L"A-\\B", L"AB"}, L"a", {L"A", L"A\\B", L"A\\B\\C"},
         {L"A!", L"A1", L"A1\\B", L"A-", L"A-\\B", L"AB"}},
        {"a key in the middle",
         {L"A\\B\\C", L"A\\B1", L"A\\B\\C1"}, L"a\\B", {L"A\\B", L"A\\B\\C", L"A\\B\\C1"}, {L"A", L"A\\B1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qor::RegistryOverlay overlay;
        for (const std::wstring& created : c.created) {
            RegKey made;
            ASSERT_EQ(made.Create(HKEY_CURRENT_USER, scratch_.Under(created).c_str(), nullptr), ERROR_SUCCESS);
        }
        RegKey scratch;
        ASSERT_EQ(scratch.Open(HKEY_CURRENT_USER, scratch_.Path().c_str()), ERROR_SUCCESS);
        EXPECT_EQ(scratch.DeleteTree(c.deleted), ERROR_SUCCESS);
        for (const std::wstring& gone : c.gone) {
            RegKey key;
            EXPECT_EQ(key.Open(HKEY_CURRENT_USER, scratch_.Under(gone).c_str()), ERROR_FILE_NOT_FOUND)
                << testenv::Narrow(gone) << " is still there";
        }
        for (const std::wstring& kept : c.kept) {
            RegKey key;
            EXPECT_EQ(key.Open(HKEY_CURRENT_USER, scratch_.Under(kept).c_str()), ERROR_SUCCESS)
                << testenv::Narrow(kept) << " went too";
        }
        EXPECT_FALSE(RawKeyExists(scratch_.Under(L"A"))) << "the run that changes nothing created a key";
    }
}
