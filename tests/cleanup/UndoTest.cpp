#include "UndoRecorder.h"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "CleanupTestSupport.h"
#include "InstallerKeys.h"
#include "PackedGuid.h"
#include "ProductFolders.h"
#include "ProductPlaces.h"
#include "Registry.h"
#include "RegistrySnapshot.h"
#include "SmartCleanup.h"
#include "TestEnvironment.h"
#include "UndoFile.h"

// The undo file of the cleanup's registry deletions, read back by the platform's own reg import.

using cleanuptest::N;
using cleanuptest::Registration;

namespace {

const wchar_t kTestParent[] = L"SOFTWARE";
const wchar_t kTestKeyName[] = L"Orvane Undo Test";
const wchar_t kTestKey[] = L"SOFTWARE\\Orvane Undo Test";
const wchar_t kFileHeader[] = L"Windows Registry Editor Version 5.00\r\n\r\n";

std::vector<BYTE> Bytes(const void* data, size_t size) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(bytes, bytes + size);
}
// The bytes of a wide text as the registry keeps it, `terminators` NULs included.
std::vector<BYTE> Text(const std::wstring& text, size_t terminators = 1) {
    std::wstring stored = text + std::wstring(terminators, L'\0');
    return Bytes(stored.data(), stored.size() * sizeof(wchar_t));
}
template <typename Number>
std::vector<BYTE> NumberBytes(Number number) {
    return Bytes(&number, sizeof number);
}
std::vector<BYTE> Counting(size_t size) {
    std::vector<BYTE> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<BYTE>(i * 7);
    return data;
}

struct ValueRow {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
};

// Every value type, and names and data that the file's quoting must carry through unchanged.
std::vector<ValueRow> AwkwardValues() {
    return {
        {L"plain", REG_SZ, Text(L"text")},
        {L"", REG_SZ, Text(L"the unnamed value")},
        {L"@", REG_SZ, Text(L"a value named @")},
        {L"quote \" and back\\slash", REG_SZ, Text(L"C:\\dir\\ \"quoted\" \\")},
        {L"  blanks at both ends  ", REG_SZ, Text(L"  blanks  ")},
        {L"a=b", REG_SZ, Text(L"=")},
        {L"[bracket];semicolon#hash", REG_SZ, Text(L"[x];y#z")},
        {L"non-ASCII \u00E4\u00F6\u00FC \u00DF \u20AC \u65E5\u672C", REG_SZ, Text(L"\u00C5ngstr\u00F6m \U0001F600")},
        {std::wstring(255, L'n'), REG_SZ, Text(std::wstring(300, L'v'))},
        {L"line\nbreak\rin name", REG_DWORD, NumberBytes<DWORD>(7)},
        {L"tab\tin name", REG_SZ, Text(L"tab\tin data")},
        {L"empty text", REG_SZ, Text(L"")},
        {L"no data at all", REG_SZ, {}},
        {L"line breaks in data", REG_SZ, Text(L"first\r\nsecond\nthird")},
        {L"NUL inside", REG_SZ, Text(std::wstring(L"before\0after", 12))},
        {L"expand", REG_EXPAND_SZ, Text(L"%SystemRoot%\\system32")},
        {L"multi", REG_MULTI_SZ, Text(std::wstring(L"one\0two\0", 8))},
        {L"multi empty", REG_MULTI_SZ, Text(L"")},
        {L"dword", REG_DWORD, NumberBytes<DWORD>(0xDEADBEEF)},
        {L"dword of two bytes", REG_DWORD, Bytes("\x01\x02", 2)},
        {L"big endian", REG_DWORD_BIG_ENDIAN, NumberBytes<DWORD>(0x01020304)},
        {L"qword", REG_QWORD, NumberBytes<unsigned long long>(0x0102030405060708ull)},
        {L"binary", REG_BINARY, Bytes("\xDE\xAD\xBE\xEF", 4)},
        {L"binary empty", REG_BINARY, {}},
        {L"binary large", REG_BINARY, Counting(5000)},
        {L"none", REG_NONE, Bytes("\x00\x01", 2)},
        {L"none empty", REG_NONE, {}},
        {L"resource list", REG_RESOURCE_LIST, Counting(40)},
        {L"type 0x1234", 0x1234, Bytes("\x2a", 1)},
        {L"type 0xFFFFFFFF", 0xFFFFFFFF, Counting(3)},
    };
}

// Keys whose names the section lines must carry, one of them with nothing in it.
const wchar_t* const kAwkwardKeys[] = {
    L"quote\"key",
    L"bracket]key[",
    L"=",
    L" blank at both ends ",
    L"\u00FCmlaut \u20AC key",
    L"empty key",
    L"deeper\\and deeper\\and deeper",
};

std::wstring Under(const std::wstring& key, const std::wstring& name) { return key + L"\\" + name; }

void Seed(const std::wstring& key, const std::vector<ValueRow>& rows) {
    for (const ValueRow& row : rows)
        testenv::SetValue(key, row.name, row.type, row.data.empty() ? nullptr : row.data.data(),
                              static_cast<DWORD>(row.data.size()));
}

void SeedTree() {
    Seed(kTestKey, AwkwardValues());
    for (const wchar_t* name : kAwkwardKeys)
        testenv::MakeKey(Under(kTestKey, name));
    Seed(Under(kTestKey, L"quote\"key"), {{L"inner", REG_SZ, Text(L"in a quoted key")}});
    Seed(Under(kTestKey, L"deeper\\and deeper\\and deeper"), AwkwardValues());
    Seed(Under(kTestKey, std::wstring(255, L'k')), {{L"", REG_DWORD, NumberBytes<DWORD>(255)}});
}

bool EndsEveryLineWithCrLf(const std::wstring& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
            return false;
        if (text[i] == L'\r' && (i + 1 == text.size() || text[i + 1] != L'\n'))
            return false;
    }
    return !text.empty() && text.back() == L'\n';
}

class Undo : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::DeleteKey(kTestKey);
        undoFile_ = testenv::TempDir() + L"\\undo.reg";
    }
    void TearDown() override { testenv::DeleteKey(kTestKey); }

    std::wstring undoFile_;
};

} // namespace

TEST_F(Undo, AWholeKeyTreeComesBackExactly) {
    SeedTree();
    cleanuptest::RegistrySnapshot before = cleanuptest::Snapshot({kTestKey});
    ASSERT_GT(before.size(), 9u);

    {
        qor::UndoRecorder undo(undoFile_);
        qor::RegKey parent;
        ASSERT_EQ(parent.Open(HKEY_LOCAL_MACHINE, kTestParent), ERROR_SUCCESS);
        undo.DeleteTree(parent, kTestParent, qor::String(kTestKeyName));
    }
    ASSERT_FALSE(testenv::KeyExists(kTestKey));

    std::wstring text = cleanuptest::ReadUndoText(undoFile_);
    EXPECT_EQ(text.compare(0, wcslen(kFileHeader), kFileHeader), 0) << "the file begins with its header";
    EXPECT_TRUE(EndsEveryLineWithCrLf(text));
    EXPECT_NE(text.find(L"reg import \"" + undoFile_ + L"\" /reg:64\r\n"), std::wstring::npos);

    EXPECT_EQ(cleanuptest::RegImport(undoFile_), 0u);
    EXPECT_EQ(cleanuptest::Differences(before, cleanuptest::Snapshot({kTestKey})), std::vector<std::string>());
}

TEST_F(Undo, SingleValuesComeBackExactly) {
    std::vector<ValueRow> rows = AwkwardValues();
    Seed(kTestKey, rows);
    cleanuptest::RegistrySnapshot before = cleanuptest::Snapshot({kTestKey});

    {
        qor::UndoRecorder undo(undoFile_);
        qor::RegKey key;
        ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kTestKey), ERROR_SUCCESS);
        for (const ValueRow& row : rows)
            undo.DeleteValue(key, kTestKey, qor::String(row.name.c_str()));
    }
    ASSERT_EQ(testenv::ValueCount(kTestKey), 0);

    EXPECT_EQ(cleanuptest::RegImport(undoFile_, L"/reg:64"), 0u);
    EXPECT_EQ(cleanuptest::Differences(before, cleanuptest::Snapshot({kTestKey})), std::vector<std::string>());
}

// The format cannot say "no terminator": the file holds the exact bytes, but reg import ends
// string data with a NUL (Windows does the same, by Wine's conformance tests of its reg import).
TEST_F(Undo, StringDataWithoutTerminatorComesBackTerminated) {
    struct Case {
        DWORD type;
        const wchar_t* line;
    };
    const Case cases[] = {
        {REG_SZ, L"\"cut\"=hex(1):61,00,62,00\r\n"},
        {REG_EXPAND_SZ, L"\"cut\"=hex(2):61,00,62,00\r\n"},
        {REG_MULTI_SZ, L"\"cut\"=hex(7):61,00,62,00\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        DeleteFileW(undoFile_.c_str());
        // Four bytes of "abX": the registry would count a NUL that follows them as the terminator.
        testenv::SetValue(kTestKey, L"cut", c.type, L"abX", 4);
        {
            qor::UndoRecorder undo(undoFile_);
            qor::RegKey key;
            ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kTestKey), ERROR_SUCCESS);
            undo.DeleteValue(key, kTestKey, qor::String(L"cut"));
        }
        std::wstring text = cleanuptest::ReadUndoText(undoFile_);
        EXPECT_NE(text.find(c.line), std::wstring::npos) << N(text);

        EXPECT_EQ(cleanuptest::RegImport(undoFile_), 0u);
        cleanuptest::RegistrySnapshot after = cleanuptest::Snapshot({kTestKey});
        const cleanuptest::StoredValue& value = after[kTestKey][L"cut"];
        EXPECT_EQ(value.type, c.type);
        EXPECT_EQ(value.data, Text(L"ab"));
    }
}

namespace {

const wchar_t kKillHelper[] = L"undo_kill_helper.exe";
const DWORD kKilledExitCode = 0x4B1D;
const int kComponents = 1300;

const Registration kInUse = {L"{B0000000-1111-4222-8333-0000000000A1}", L"Orvane(R) Tavi", L"2.1.39",
                             L"{C0000000-1111-4222-8333-0000000000A1}", true};
const Registration kOlder = {L"{B0000000-1111-4222-8333-0000000000A2}", L"Orvane(R) Tavi", L"2.0.11",
                             L"{C0000000-1111-4222-8333-0000000000A2}", true};

// The keys a cleanup changes, all made beforehand: a pass key the cleanup has to create would
// show as a difference that no undo file can (or should) take back.
std::vector<std::wstring> PassKeys() { return testenv::CleanupPassKeys(); }

std::wstring ComponentKey(int number) {
    wchar_t guid[40];
    swprintf_s(guid, L"{C1000000-1111-4222-8333-%012X}", static_cast<unsigned int>(number));
    return std::wstring(testenv::kComponentsKey) + L"\\" + testenv::Packed(guid);
}

class UndoOfARun : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::RemoveProductFolders();
        for (const std::wstring& key : PassKeys())
            testenv::MakeKey(key);
        DeleteFileW(qor::UndoFile::PathOfThisRun().c_str());
    }
    void TearDown() override {
        for (const Registration* r : {&kInUse, &kOlder})
            cleanuptest::Unregister(*r);
        for (int i = 0; i < components_; ++i)
            testenv::DeleteKey(ComponentKey(i));
        testenv::RemoveProductFolders();
        DeleteFileW(qor::UndoFile::PathOfThisRun().c_str());
        RemoveDirectoryW(qor::UndoFile::PathOfThisRun().c_str());
        cleanuptest::RemoveRunLogs(testenv::BinPath(kKillHelper));
    }

    // The older product's code is a client of many components besides its own, as a product
    // with many files is: the component pass then deletes in several batches.
    void SeedManyComponentClients() {
        std::wstring older = testenv::Packed(kOlder.productCode);
        for (; components_ < kComponents; ++components_) {
            std::wstring key = ComponentKey(components_);
            testenv::SetString(key, older, L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\file.dll");
            testenv::SetString(key, L"00000000000000000000000000000000", L"C:\\shared.dll");
        }
    }

    int RemainingOlderClients() const {
        std::wstring older = testenv::Packed(kOlder.productCode);
        int remaining = 0;
        for (int i = 0; i < components_; ++i)
            remaining += testenv::ValueExists(ComponentKey(i), older) ? 1 : 0;
        return remaining;
    }

    qor::TaviCleanUp cleanUp_;
    int components_ = 0;
};

} // namespace

TEST_F(UndoOfARun, NothingDeletedLeavesNoFile) {
    cleanuptest::PlaceApp(2, L"2.1.39.0");
    cleanuptest::Register(kInUse);

    qor::TaviSmartCleanUp(cleanUp_);

    EXPECT_EQ(cleanuptest::PlacesOf(kInUse), cleanuptest::AllPlacesOf(kInUse));
    EXPECT_FALSE(testenv::Exists(qor::UndoFile::PathOfThisRun()));
}

TEST_F(UndoOfARun, AnUndoFileThatCannotBeWrittenDoesNotStopTheCleanup) {
    // A folder where the file would be: it cannot be opened as a file.
    ASSERT_TRUE(CreateDirectoryW(qor::UndoFile::PathOfThisRun().c_str(), nullptr));
    cleanuptest::Register(kOlder);

    qor::TaviSmartCleanUp(cleanUp_);

    EXPECT_EQ(cleanuptest::PlacesOf(kOlder), std::vector<std::string>());
}

// Files and folders cannot be restored from the file, but what went is listed; what could not be
// deleted (a read-only file, and so its folder) is not.
TEST_F(UndoOfARun, TheFilesAndFoldersItDeletedAreListed) {
    const std::wstring folder = testenv::kProductFolders[1];
    testenv::WriteFile(folder + L"\\bin\\TaviApp.exe", "program");
    testenv::WriteFile(folder + L"\\kept.dat", "read-only");
    SetFileAttributesW((folder + L"\\kept.dat").c_str(), FILE_ATTRIBUTE_READONLY);

    qor::RemoveProductFolders(false);

    std::wstring text = cleanuptest::ReadUndoText(qor::UndoFile::PathOfThisRun());
    EXPECT_NE(text.find(L"\r\n; deleted file: " + folder + L"\\bin\\TaviApp.exe\r\n"), std::wstring::npos) << N(text);
    EXPECT_NE(text.find(L"\r\n; deleted folder: " + folder + L"\\bin\r\n"), std::wstring::npos);
    EXPECT_EQ(text.find(L"kept.dat"), std::wstring::npos);
    EXPECT_EQ(text.find(L"; deleted folder: " + folder + L"\r\n"), std::wstring::npos);
    EXPECT_TRUE(testenv::Exists(folder + L"\\kept.dat"));
}

// The helper runs the smart cleanup and ends its process just before a chosen deletion: whatever
// went before it must be in the file by then.
TEST_F(UndoOfARun, AKilledRunLeavesAFileThatRestoresWhatWasDeleted) {
    struct Case {
        const wchar_t* deletion;
        const char* when;
        bool componentsTouched;
    };
    const Case cases[] = {
        {L"3", "after the product's registrations went", false},
        {L"700", "in the middle of the component pass", true},
    };
    cleanuptest::Register(kOlder);
    SeedManyComponentClients();
    const cleanuptest::RegistrySnapshot before = cleanuptest::Snapshot(PassKeys());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        testenv::ChildResult run = testenv::RunChild(testenv::BinPath(kKillHelper), c.deletion);
        ASSERT_TRUE(run.started);
        ASSERT_EQ(run.exitCode, kKilledExitCode) << "the helper was not stopped at deletion " << N(c.deletion);
        std::wstring undoFile = testenv::Widen(run.standardOutput.substr(0, run.standardOutput.find_first_of("\r\n")));

        // Something was deleted, not everything.
        EXPECT_FALSE(testenv::KeyExists(std::wstring(testenv::kProductsKey) + L"\\" +
                                            testenv::Packed(kOlder.productCode)));
        int remaining = RemainingOlderClients();
        EXPECT_GT(remaining, 0);
        EXPECT_EQ(remaining < components_, c.componentsTouched) << remaining << " of " << components_;

        EXPECT_EQ(cleanuptest::RegImport(undoFile), 0u) << N(undoFile);
        EXPECT_EQ(cleanuptest::Differences(before, cleanuptest::Snapshot(PassKeys())), std::vector<std::string>());
        DeleteFileW(undoFile.c_str());
    }
}
