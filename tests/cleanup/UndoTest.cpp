#include "UndoRecorder.h"

#include <windows.h>
#include <sddl.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ImportPatch.h"
#include "CleanupTestSupport.h"
#include "InstallerKeys.h"
#include "KeyAccessGuard.h"
#include "PackedGuid.h"
#include "ProductFolders.h"
#include "Owners.h"
#include "ProductPlaces.h"
#include "ProtectedFileSecurity.h"
#include "Registry.h"
#include "RegistrySnapshot.h"
#include "RegistryValueGuard.h"
#include "Security.h"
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

// The undo files of these tests lie in a folder of their own; each test's recorder writes one.
class Undo : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::DeleteKey(kTestKey);
        folder_ = testenv::TempDir();
    }
    void TearDown() override {
        testenv::DeleteKey(kTestKey);
        testenv::RemoveTree(folder_);
    }

    // The one undo file in the folder, found by its documented name.
    std::wstring TheUndoFile() const {
        std::vector<std::wstring> files = cleanuptest::UndoFilesIn(folder_);
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? std::wstring() : files[0];
    }

    std::wstring folder_;
};

} // namespace

TEST_F(Undo, AWholeKeyTreeComesBackExactly) {
    SeedTree();
    cleanuptest::RegistrySnapshot before = cleanuptest::Snapshot({kTestKey});
    ASSERT_GT(before.size(), 9u);

    {
        qor::UndoFile file(folder_);
        qor::UndoRecorder undo(file);
        qor::RegKey parent;
        ASSERT_EQ(parent.Open(HKEY_LOCAL_MACHINE, kTestParent), ERROR_SUCCESS);
        undo.DeleteTree(parent, kTestParent, qor::String(kTestKeyName));
    }
    ASSERT_FALSE(testenv::KeyExists(kTestKey));

    std::wstring undoFile = TheUndoFile();
    std::wstring text = cleanuptest::ReadUndoText(undoFile);
    EXPECT_EQ(text.compare(0, wcslen(kFileHeader), kFileHeader), 0) << "the file begins with its header";
    EXPECT_TRUE(EndsEveryLineWithCrLf(text));
    EXPECT_NE(text.find(L"reg import \"" + undoFile + L"\" /reg:64\r\n"), std::wstring::npos);

    EXPECT_EQ(cleanuptest::RegImport(undoFile), 0u);
    EXPECT_EQ(cleanuptest::Differences(before, cleanuptest::Snapshot({kTestKey})), std::vector<std::string>());
}

TEST_F(Undo, SingleValuesComeBackExactly) {
    std::vector<ValueRow> rows = AwkwardValues();
    Seed(kTestKey, rows);
    cleanuptest::RegistrySnapshot before = cleanuptest::Snapshot({kTestKey});

    {
        qor::UndoFile file(folder_);
        qor::UndoRecorder undo(file);
        qor::RegKey key;
        ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kTestKey), ERROR_SUCCESS);
        for (const ValueRow& row : rows)
            undo.DeleteValue(key, kTestKey, qor::String(row.name.c_str()));
    }
    ASSERT_EQ(testenv::ValueCount(kTestKey), 0);

    EXPECT_EQ(cleanuptest::RegImport(TheUndoFile(), L"/reg:64"), 0u);
    EXPECT_EQ(cleanuptest::Differences(before, cleanuptest::Snapshot({kTestKey})), std::vector<std::string>());
}

// The component pass records each value from the data it read with the value's name (a value too
// large for its buffer is read by the recorder), then hands the key over: the values go from
// that very key, and the file gives back exactly what they were.
TEST_F(Undo, ValuesRecordedFromWhatTheWalkReadComeBackExactly) {
    std::vector<ValueRow> rows = AwkwardValues();
    Seed(kTestKey, rows);
    cleanuptest::RegistrySnapshot before = cleanuptest::Snapshot({kTestKey});

    int fromTheWalk = 0;
    {
        qor::UndoFile file(folder_);
        qor::UndoRecorder undo(file);
        qor::RegKey key;
        ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kTestKey), ERROR_SUCCESS);
        for (DWORD index = key.ValueCount(); index-- > 0;) {
            BYTE data[1024];
            qor::UndoRecorder::ValueContent content = {REG_NONE, data, sizeof data};
            qor::String name;
            LONG read = key.EnumValue(index, name, content.type, data, content.size);
            if (read == ERROR_MORE_DATA) {
                ASSERT_EQ(key.EnumValueName(index, name), ERROR_SUCCESS);
                undo.DeleteValue(key, kTestKey, name);
                continue;
            }
            ASSERT_EQ(read, ERROR_SUCCESS);
            undo.DeleteValue(key, kTestKey, name, &content);
            ++fromTheWalk;
        }
        undo.HandOver(key, kTestKey);
        EXPECT_FALSE(key.IsOpen()) << "the recorder did not take the key over";
    }
    EXPECT_EQ(fromTheWalk, static_cast<int>(rows.size()) - 1) << "only the large binary value is read again";
    ASSERT_EQ(testenv::ValueCount(kTestKey), 0);

    EXPECT_EQ(cleanuptest::RegImport(TheUndoFile(), L"/reg:64"), 0u);
    EXPECT_EQ(cleanuptest::Differences(before, cleanuptest::Snapshot({kTestKey})), std::vector<std::string>());
}

// Deletions are made in the key they were recorded from. When that key is replaced before its
// batch is made, a value of the same name in the new key was never recorded and stays.
TEST_F(Undo, AKeyReplacedBeforeTheDeletionsIsLeftAlone) {
    ASSERT_TRUE(testenv::SetString(kTestKey, L"client", L"recorded"));
    {
        qor::UndoFile file(folder_);
        qor::UndoRecorder undo(file);
        qor::RegKey key;
        ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kTestKey), ERROR_SUCCESS);
        undo.DeleteValue(key, kTestKey, qor::String(L"client"));
        undo.HandOver(key, kTestKey);
        testenv::DeleteKey(kTestKey);
        ASSERT_TRUE(testenv::SetString(kTestKey, L"client", L"planted"));
    }
    EXPECT_TRUE(testenv::ValueExists(kTestKey, L"client")) << "a value that the undo file does not hold was deleted";
    std::wstring text = cleanuptest::ReadUndoText(TheUndoFile());
    EXPECT_NE(text.find(L"\"client\"=\"recorded\""), std::wstring::npos);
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
        for (const std::wstring& earlier : cleanuptest::UndoFilesIn(folder_))
            DeleteFileW(earlier.c_str());
        // Four bytes of "abX": the registry would count a NUL that follows them as the terminator.
        testenv::SetValue(kTestKey, L"cut", c.type, L"abX", 4);
        {
            qor::UndoFile file(folder_);
            qor::UndoRecorder undo(file);
            qor::RegKey key;
            ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kTestKey), ERROR_SUCCESS);
            undo.DeleteValue(key, kTestKey, qor::String(L"cut"));
        }
        std::wstring undoFile = TheUndoFile();
        std::wstring text = cleanuptest::ReadUndoText(undoFile);
        EXPECT_NE(text.find(c.line), std::wstring::npos) << N(text);

        EXPECT_EQ(cleanuptest::RegImport(undoFile), 0u);
        cleanuptest::RegistrySnapshot after = cleanuptest::Snapshot({kTestKey});
        const cleanuptest::StoredValue& value = after[kTestKey][L"cut"];
        EXPECT_EQ(value.type, c.type);
        EXPECT_EQ(value.data, Text(L"ab"));
    }
}


// Two runs in one second get two files: each is made new, under a name with a random part, and
// nobody else can open it while its run lives (so nobody can lock a range of it either).
TEST_F(Undo, EachRunMakesANewFileThatNobodyElseCanOpen) {
    qor::UndoFile first(folder_);
    qor::UndoFile second(folder_);
    ASSERT_EQ(first.Make(), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(second.Make(), static_cast<DWORD>(ERROR_SUCCESS));

    std::vector<std::wstring> files = cleanuptest::UndoFilesIn(folder_);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(first.Path(), second.Path());
    for (const std::wstring& file : files) {
        SCOPED_TRACE(N(file));
        testenv::HandleOwner other(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(other.IsValid());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
}

// A preview's file is made as an undo file is (new, under a name nobody can foresee, shared with
// nobody while it is open) and first says what it is.
TEST_F(Undo, APreviewFileIsMadeAsAnUndoFileIsAndFirstSaysNotToImportIt) {
    std::wstring path;
    {
        qor::UndoFile file(folder_, qor::UndoFile::kPreview);
        ASSERT_EQ(file.Make(), static_cast<DWORD>(ERROR_SUCCESS));
        path = file.Path();
        std::vector<std::wstring> names = testenv::ListFiles(folder_, L"*");
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(cleanuptest::IsPreviewFileName(names[0])) << N(names[0]);
        EXPECT_EQ(path, folder_ + L"\\" + names[0]);
        testenv::HandleOwner other(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(other.IsValid());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    std::wstring text = cleanuptest::ReadUndoText(path);
    ASSERT_EQ(text.compare(0, wcslen(kFileHeader), kFileHeader), 0) << "the file begins with its header";
    std::wstring first = text.substr(wcslen(kFileHeader));
    EXPECT_EQ(first.compare(0, 2, L"; "), 0) << N(first);
    EXPECT_NE(first.find(L"PREVIEW - nothing was deleted"), std::wstring::npos) << N(first);
    EXPECT_NE(first.find(L"do not import it.\r\n"), std::wstring::npos) << N(first);
}

// Wine keeps no security on files (a file reads back with its default entries whatever it was
// created with), so the descriptor the file is created with is read back from itself.
TEST(ProtectedFileSecurity, OnlySystemAndTheAdministratorsMayChangeTheFileAndOwnIt) {
    ProtectedFileSecurity security;
    SECURITY_ATTRIBUTES* attributes = security.Attributes();
    ASSERT_NE(attributes, nullptr) << "error " << security.Error();
    PSECURITY_DESCRIPTOR descriptor = attributes->lpSecurityDescriptor;
    EXPECT_TRUE(testenv::Control(descriptor) & SE_DACL_PROTECTED) << "the folder's entries would be inherited";
    EXPECT_EQ(testenv::DaclEntries(descriptor), testenv::ProtectedFileEntries());
    // This test runs as an administrator, not as SYSTEM.
    EXPECT_TRUE(security.HasKitOwner());
    EXPECT_EQ(testenv::OwnerSidText(descriptor), testenv::kAdministratorsSid);
}

// What the creation of each file is handed: the descriptor above, owner included.
TEST_F(Undo, TheUndoAndThePreviewFileAreCreatedOwnedByTheAdministrators) {
    for (qor::UndoFile::Kind kind : {qor::UndoFile::kUndo, qor::UndoFile::kPreview}) {
        SCOPED_TRACE(kind == qor::UndoFile::kUndo ? "undo file" : "preview file");
        std::vector<testenv::FileCreation> creations;
        {
            qor::UndoFile file(folder_, kind);
            testenv::FileCreationSpy spy(folder_);
            ASSERT_TRUE(spy.Patched());
            ASSERT_EQ(file.Make(), static_cast<DWORD>(ERROR_SUCCESS));
            creations = spy.Creations();
        }
        ASSERT_EQ(creations.size(), 1u);
        ASSERT_TRUE(creations[0].hasSecurity);
        EXPECT_EQ(creations[0].owner, testenv::kAdministratorsSid);
        EXPECT_EQ(creations[0].dacl, testenv::ProtectedFileEntries());
        EXPECT_TRUE(creations[0].control & SE_DACL_PROTECTED);
    }
}

// SYSTEM owns what it makes; an administrator's files are owned by the group, never by the
// account; a token that can give neither gives no owner (and so gets no undo file).
TEST(ProtectedFileSecurity, TheOwnerIsSystemOrTheAdministrators) {
    std::vector<BYTE> system(SECURITY_MAX_SID_SIZE), user(SECURITY_MAX_SID_SIZE);
    DWORD size = SECURITY_MAX_SID_SIZE;
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system.data(), &size));
    PSID userSid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-21-1004336348-1177238915-682003330-1001", &userSid));
    struct Case {
        const char* what;
        PSID sid;
        bool administrator;
        WELL_KNOWN_SID_TYPE owner;
    } cases[] = {
        {"SYSTEM", system.data(), true, WinLocalSystemSid},
        {"SYSTEM, the group not enabled", system.data(), false, WinLocalSystemSid},
        {"an elevated administrator", userSid, true, WinBuiltinAdministratorsSid},
        {"a filtered token", userSid, false, WinNullSid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KitFileOwner(c.sid, c.administrator), c.owner) << c.what;
    }
    LocalFree(userSid);
}

namespace {

const wchar_t kUnreadableKey[] = L"unreadable";
const wchar_t kLongNamedKey[] = L"long";  // made with a name of 256 characters

// Wine lets a key's name have 256 characters, one more than Windows does: the export's
// enumeration, which has room for 255, fails at it.
std::wstring LongKeyName() { return std::wstring(256, L'x'); }

// Answers of the system for a key that another process deleted after the export opened it.
LONG WINAPI DeletedKeyQueryInfo(HKEY, LPWSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD,
                                LPDWORD, PFILETIME) {
    return ERROR_KEY_DELETED;
}
LONG WINAPI DeletedKeyEnumValue(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE, LPDWORD) {
    return ERROR_KEY_DELETED;
}

} // namespace

// What the file cannot hold completely is logged by the path of the key or value: a name the
// format cannot write, an entry that could not be read, a key whose values or subkeys could not
// all be listed. A subkey that cannot be read is also noted in the file where it would stand.
// Wine produces all but a key deleted by another process in the middle of its export, for which
// this process answers in the system's place. A key or value that does not exist is deleted by
// nobody, so nothing of it is missing from the file.
TEST_F(Undo, WhatCannotBeRecordedCompletelyIsLoggedByName) {
    struct Case {
        const char* what;
        bool testKey;           // the test key exists
        std::wstring key;       // made below the test key
        std::wstring value;     // deleted from the test key, when not empty
        const char* failing;    // an advapi32 function that fails while the tree is exported
        void* failure;
        std::string line;       // the one "Undo file: not recorded" line; empty: none
        std::wstring note;      // in the file, when not empty
    };
    const std::string root = "HKEY_LOCAL_MACHINE\\" + N(kTestKey);
    const std::wstring wideRoot = L"HKEY_LOCAL_MACHINE\\" + std::wstring(kTestKey);
    const Case cases[] = {
        {"a key whose name holds a line break", true, L"line\nbreak", L"", nullptr, nullptr,
         "Undo file: not recorded: " + root + "\\line?break - the file cannot hold its name",
         L"; left out: a key below the one above whose name holds a line break or a NUL character\r\n"},
        {"a value that does not exist", true, L"", L"missing", nullptr, nullptr, "", L""},
        {"a key that does not exist", false, L"", L"", nullptr, nullptr, "", L""},
        {"a subkey that cannot be read", true, kUnreadableKey, L"", nullptr, nullptr,
         "Undo file: not recorded completely: " + root + "\\unreadable - errCode = 0x5",
         L"; left out: a key that could not be read: " + wideRoot + L"\\unreadable\r\n"},
        {"a subkey whose name the enumeration cannot take", true, kLongNamedKey, L"", nullptr, nullptr,
         "Undo file: not recorded completely: " + root + " - errCode = 0xea", L""},
        {"a key whose information cannot be queried", true, L"", L"", "RegQueryInfoKeyW",
         reinterpret_cast<void*>(&DeletedKeyQueryInfo), "Undo file: not recorded completely: " + root + " - errCode = 0x3fa",
         L""},
        {"a key whose values cannot be enumerated", true, L"", L"", "RegEnumValueW",
         reinterpret_cast<void*>(&DeletedKeyEnumValue), "Undo file: not recorded completely: " + root + " - errCode = 0x3fa",
         L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::wstring& earlier : cleanuptest::UndoFilesIn(folder_))
            DeleteFileW(earlier.c_str());
        if (c.testKey) {
            ASSERT_TRUE(testenv::SetString(kTestKey, L"value", L"text"));
        }
        std::wstring made = c.key == kLongNamedKey ? LongKeyName() : c.key;
        if (!made.empty()) {
            ASSERT_TRUE(testenv::MakeKey(Under(kTestKey, made)));
        }
        std::unique_ptr<testenv::KeyAccessGuard> locked;
        if (c.key == kUnreadableKey) {
            // Nobody may read it, as with a key that another product locked.
            locked.reset(new testenv::KeyAccessGuard(Under(kTestKey, c.key), 0));
            ASSERT_TRUE(locked->Applied());
        }
        cleanuptest::OwnLog log;
        {
            qor::UndoFile file(folder_);
            qor::UndoRecorder undo(file);
            qor::RegKey key;
            if (c.value.empty()) {
                ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kTestParent), ERROR_SUCCESS);
                std::unique_ptr<testenv::ImportPatch> failure;
                if (c.failing) {
                    failure.reset(new testenv::ImportPatch("advapi32.dll", c.failing, c.failure));
                    ASSERT_TRUE(failure->Patched());
                }
                undo.DeleteTree(key, kTestParent, qor::String(kTestKeyName));
            } else {
                ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kTestKey), ERROR_SUCCESS);
                undo.DeleteValue(key, kTestKey, qor::String(c.value.c_str()));
            }
        }
        std::vector<std::string> undoLines;
        for (const std::string& line : log.Messages())
            if (line.compare(0, 23, "Undo file: not recorded") == 0)
                undoLines.push_back(line);
        EXPECT_EQ(undoLines, c.line.empty() ? std::vector<std::string>() : std::vector<std::string>{c.line});
        if (!c.note.empty()) {
            std::wstring text = cleanuptest::ReadUndoText(TheUndoFile());
            EXPECT_NE(text.find(c.note), std::wstring::npos) << N(text);
        }
        locked.reset();  // readable again, so that it can be removed
        testenv::DeleteKey(kTestKey);
        ASSERT_FALSE(testenv::KeyExists(kTestKey));
    }
}

// A file that cannot be made keeps no deletion from being made, and the log tells why and how
// many went without a record, summed over the run.
TEST_F(Undo, AFileThatCannotBeMadeIsLoggedWithTheDeletionsMadeWithoutARecord) {
    const std::wstring missing = folder_ + L"\\missing";
    Seed(kTestKey, {{L"one", REG_SZ, Text(L"1")}, {L"two", REG_SZ, Text(L"2")}, {L"three", REG_SZ, Text(L"3")}});
    cleanuptest::OwnLog log;
    {
        qor::UndoFile file(missing);
        qor::UndoRecorder undo(file);
        qor::RegKey key;
        ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kTestKey), ERROR_SUCCESS);
        undo.DeleteValue(key, kTestKey, qor::String(L"one"));
        undo.DeleteValue(key, kTestKey, qor::String(L"two"));
        undo.FinishBatch();
        undo.DeleteValue(key, kTestKey, qor::String(L"three"));
    }
    EXPECT_EQ(testenv::ValueCount(kTestKey), 0);
    std::vector<std::string> messages = log.Messages();
    EXPECT_THAT(messages, ::testing::ElementsAre("Undo file: none could be made in \"" + N(missing) +
                                                     "\" - errCode = 0x3",
                                                 "Undo file: 2 deletions made without a record - errCode = 0x3 "
                                                 "(2 in this run)",
                                                 "Undo file: 1 deletions made without a record - errCode = 0x3 "
                                                 "(3 in this run)"));
}

namespace {

// The system's writes and flushes of files in one folder, made to fail while a fault is armed:
// a write that takes only part of the bytes (a disk that fills up in the middle of it), one that
// fails after part of them, a flush that fails after the whole write. Wine's disks do not fill up
// on demand, so the test's own process stands between the code and the system.
struct WriteFault {
    enum Kind { kNone, kShortWrite, kFailedWrite, kFailedFlush };
    Kind kind = kNone;
    std::wstring folder;
    void* systemWriteFile = nullptr;
    void* systemFlushFileBuffers = nullptr;
};
WriteFault g_fault;

bool IsInFaultyFolder(HANDLE file) {
    wchar_t path[MAX_PATH * 2];
    DWORD length = GetFinalPathNameByHandleW(file, path, MAX_PATH * 2, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= MAX_PATH * 2 || g_fault.folder.empty())
        return false;
    CharUpperBuffW(path, length);
    std::wstring folder = g_fault.folder;
    CharUpperBuffW(&folder[0], static_cast<DWORD>(folder.size()));
    return std::wstring(path, length).find(folder) != std::wstring::npos;
}

BOOL WINAPI FaultyWriteFile(HANDLE file, const void* data, DWORD bytes, DWORD* written, OVERLAPPED* overlapped) {
    auto system = reinterpret_cast<decltype(&WriteFile)>(g_fault.systemWriteFile);
    WriteFault::Kind kind = g_fault.kind;
    if ((kind != WriteFault::kShortWrite && kind != WriteFault::kFailedWrite) || bytes < 4 || !IsInFaultyFolder(file))
        return system(file, data, bytes, written, overlapped);
    // An odd count: the file would end in half a character as well as in half an entry.
    DWORD part = bytes / 2 + 1;
    BOOL wrote = system(file, data, part, written, overlapped);
    if (kind == WriteFault::kShortWrite)
        return wrote;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

BOOL WINAPI FaultyFlushFileBuffers(HANDLE file) {
    auto system = reinterpret_cast<decltype(&FlushFileBuffers)>(g_fault.systemFlushFileBuffers);
    if (g_fault.kind != WriteFault::kFailedFlush || !IsInFaultyFolder(file))
        return system(file);
    SetLastError(ERROR_IO_DEVICE);
    return FALSE;
}

// Arms a fault for the files of `folder` while it lives.
class ArmedFault {
public:
    ArmedFault(WriteFault::Kind kind, const std::wstring& folder)
        : write_("kernel32.dll", "WriteFile", reinterpret_cast<void*>(&FaultyWriteFile)),
          flush_("kernel32.dll", "FlushFileBuffers", reinterpret_cast<void*>(&FaultyFlushFileBuffers)) {
        g_fault.systemWriteFile = write_.Original();
        g_fault.systemFlushFileBuffers = flush_.Original();
        g_fault.folder = folder;
        g_fault.kind = kind;
    }
    ~ArmedFault() { g_fault.kind = WriteFault::kNone; }
    bool Armed() const { return write_.Patched() && flush_.Patched(); }

private:
    testenv::ImportPatch write_;
    testenv::ImportPatch flush_;
};

} // namespace

// A write of the undo file that fails in the middle of a run is cut back to the last whole entry,
// so that the file still restores everything it holds; a flush that fails leaves the batch as it
// was written. Either way the batch's deletions are made and logged as made without a record,
// and the batches after it are recorded again.
TEST_F(Undo, AWriteOrFlushThatFailsMidRunLeavesWholeEntriesAndIsLogged) {
    struct Case {
        const char* what;
        WriteFault::Kind kind;
        unsigned int error;
        bool failedBatchInFile;
    };
    const Case cases[] = {
        {"a short write", WriteFault::kShortWrite, ERROR_DISK_FULL, false},
        {"a write that fails after part of the bytes", WriteFault::kFailedWrite, ERROR_DISK_FULL, false},
        {"a flush that fails", WriteFault::kFailedFlush, ERROR_IO_DEVICE, true},
    };
    const wchar_t* const kBefore = L"before";
    const wchar_t* const kFailed[] = {L"failed one", L"failed two"};
    const wchar_t* const kAfter = L"after";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::wstring& earlier : cleanuptest::UndoFilesIn(folder_))
            DeleteFileW(earlier.c_str());
        for (const wchar_t* name : {kBefore, kFailed[0], kFailed[1], kAfter})
            ASSERT_TRUE(testenv::SetString(kTestKey, name, std::wstring(L"data of ") + name));
        cleanuptest::OwnLog log;
        {
            qor::UndoFile file(folder_);
            qor::UndoRecorder undo(file);
            qor::RegKey key;
            ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kTestKey), ERROR_SUCCESS);
            undo.DeleteValue(key, kTestKey, qor::String(kBefore));
            undo.FinishBatch();
            {
                ArmedFault fault(c.kind, folder_);
                ASSERT_TRUE(fault.Armed());
                for (const wchar_t* name : kFailed)
                    undo.DeleteValue(key, kTestKey, qor::String(name));
                undo.FinishBatch();
            }
            undo.DeleteValue(key, kTestKey, qor::String(kAfter));
        }
        EXPECT_EQ(testenv::ValueCount(kTestKey), 0) << "a failed write kept a deletion from being made";
        char line[128];
        sprintf_s(line, "Undo file: 2 deletions made without a record - errCode = 0x%x (2 in this run)", c.error);
        EXPECT_THAT(log.Messages(), ::testing::Contains(std::string(line)));

        std::wstring undoFile = TheUndoFile();
        EXPECT_EQ(testenv::ReadFile(undoFile).size() % sizeof(wchar_t), 0u) << "the file ends in half a character";
        std::wstring text = cleanuptest::ReadUndoText(undoFile);
        EXPECT_TRUE(EndsEveryLineWithCrLf(text)) << N(text);
        EXPECT_EQ(text.rfind(L"\r\n\r\n"), text.size() - 4) << "the file does not end with a whole entry: " << N(text);
        testenv::DeleteKey(kTestKey);
        EXPECT_EQ(cleanuptest::RegImport(undoFile, L"/reg:64"), 0u) << N(text);
        EXPECT_TRUE(testenv::ValueExists(kTestKey, kBefore));
        EXPECT_TRUE(testenv::ValueExists(kTestKey, kAfter));
        for (const wchar_t* name : kFailed)
            EXPECT_EQ(testenv::ValueExists(kTestKey, name), c.failedBatchInFile) << N(name);
        testenv::DeleteKey(kTestKey);
    }
}

namespace {

const wchar_t kRunHelper[] = L"undo_run_helper.exe";
const DWORD kKilledExitCode = 0x4B1D;
const int kComponents = 1300;
const char kUndoFileLine[] = "Undo file: ";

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

std::vector<std::string> StartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

// Each test runs its cleanups in child processes, as the tool runs: a process has one undo file.
class UndoOfARun : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::RemoveProductFolders();
        for (const std::wstring& key : PassKeys())
            testenv::MakeKey(key);
        cleanuptest::RemoveUndoFiles();
        cleanuptest::RemoveRunLogs(Helper());
    }
    void TearDown() override {
        for (const Registration* r : {&kInUse, &kOlder})
            cleanuptest::Unregister(*r);
        for (int i = 0; i < components_; ++i)
            testenv::DeleteKey(ComponentKey(i));
        testenv::RemoveProductFolders();
        cleanuptest::RemoveUndoFiles();
        cleanuptest::RemoveRunLogs(Helper());
    }

    static std::wstring Helper() { return testenv::BinPath(kRunHelper); }
    testenv::ChildResult Run(const std::wstring& arguments) {
        testenv::ChildOptions options;
        options.timeoutMs = 60000;
        testenv::ChildResult run = testenv::RunChild(Helper(), arguments, options);
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut) << "the cleanup did not end";
        return run;
    }
    std::vector<std::string> RunMessages() const { return cleanuptest::LastRunMessages(Helper()); }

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

    int components_ = 0;
};

} // namespace

TEST_F(UndoOfARun, NothingDeletedLeavesNoFile) {
    cleanuptest::PlaceApp(2, L"2.1.39.0");
    cleanuptest::Register(kInUse);

    Run(L"0");

    EXPECT_EQ(cleanuptest::PlacesOf(kInUse), cleanuptest::AllPlacesOf(kInUse));
    EXPECT_EQ(cleanuptest::UndoFiles(), std::vector<std::wstring>());
    EXPECT_EQ(StartingWith(RunMessages(), kUndoFileLine), std::vector<std::string>());
}

// The run's log names its undo file once, by its full path.
TEST_F(UndoOfARun, TheLogNamesTheFileOnce) {
    cleanuptest::Register(kOlder);

    Run(L"0");

    std::vector<std::wstring> files = cleanuptest::UndoFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(StartingWith(RunMessages(), kUndoFileLine), std::vector<std::string>({kUndoFileLine + N(files[0])}));
}

// Files and folders cannot be restored from the file, but what went is listed; what could not be
// deleted (a read-only file, and so its folder) is not.
TEST_F(UndoOfARun, TheFilesAndFoldersItDeletedAreListed) {
    const std::wstring folder = testenv::kProductFolders[1];
    testenv::WriteFile(folder + L"\\bin\\TaviApp.exe", "program");
    testenv::WriteFile(folder + L"\\kept.dat", "read-only");
    SetFileAttributesW((folder + L"\\kept.dat").c_str(), FILE_ATTRIBUTE_READONLY);

    Run(L"0 folders");

    std::vector<std::wstring> files = cleanuptest::UndoFiles();
    ASSERT_EQ(files.size(), 1u);
    std::wstring text = cleanuptest::ReadUndoText(files[0]);
    EXPECT_NE(text.find(L"\r\n; deleted file: " + folder + L"\\bin\\TaviApp.exe\r\n"), std::wstring::npos) << N(text);
    EXPECT_NE(text.find(L"\r\n; deleted folder: " + folder + L"\\bin\r\n"), std::wstring::npos);
    EXPECT_EQ(text.find(L"kept.dat"), std::wstring::npos);
    EXPECT_EQ(text.find(L"; deleted folder: " + folder + L"\r\n"), std::wstring::npos);
    EXPECT_TRUE(testenv::Exists(folder + L"\\kept.dat"));
}

// The helper ends its process just before a chosen deletion: whatever went before it must be in
// the file by then.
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
        testenv::ChildResult run = Run(c.deletion);
        ASSERT_EQ(run.exitCode, kKilledExitCode) << "the helper was not stopped at deletion " << N(c.deletion);
        std::vector<std::wstring> files = cleanuptest::UndoFiles();
        ASSERT_EQ(files.size(), 1u);

        // Something was deleted, not everything.
        EXPECT_FALSE(testenv::KeyExists(std::wstring(testenv::kProductsKey) + L"\\" +
                                            testenv::Packed(kOlder.productCode)));
        int remaining = RemainingOlderClients();
        EXPECT_GT(remaining, 0);
        EXPECT_EQ(remaining < components_, c.componentsTouched) << remaining << " of " << components_;

        EXPECT_EQ(cleanuptest::RegImport(files[0]), 0u) << N(files[0]);
        EXPECT_EQ(cleanuptest::Differences(before, cleanuptest::Snapshot(PassKeys())), std::vector<std::string>());
        DeleteFileW(files[0].c_str());
    }
}

namespace {

const wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
// A variable of this process's environment, which the programs it starts inherit, set while the
// object lives.
class EnvironmentVariable {
public:
    EnvironmentVariable(const wchar_t* name, const std::wstring& value) : name_(name), had_(false) {
        wchar_t old[32768];
        DWORD length = GetEnvironmentVariableW(name, old, 32768);
        had_ = length > 0 && length < 32768;
        if (had_)
            old_.assign(old, length);
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~EnvironmentVariable() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

private:
    const wchar_t* name_;
    std::wstring old_;
    bool had_;
};

// A folder moved aside and a file put under its name while the object lives.
class FolderReplacedByAFile {
public:
    explicit FolderReplacedByAFile(const std::wstring& folder)
        : folder_(folder), aside_(folder + L".aside"), moved_(MoveFileW(folder.c_str(), aside_.c_str()) != FALSE) {
        if (moved_)
            testenv::WriteFile(folder_, "a file");
    }
    ~FolderReplacedByAFile() {
        if (!moved_)
            return;
        DeleteFileW(folder_.c_str());
        MoveFileW(aside_.c_str(), folder_.c_str());
    }
    bool Done() const { return moved_ && testenv::Exists(folder_); }

private:
    std::wstring folder_;
    std::wstring aside_;
    bool moved_;
};

const wchar_t kPlantedUndoText[] =
    L"\xFEFF"
    L"Windows Registry Editor Version 5.00\r\n\r\n"
    L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
    L"\"Planted\"=\"C:\\\\planted.exe\"\r\n\r\n";
const char kPlantedLogText[] = "planted\r\n";
const int kPlantedSeconds = 60;
const ULONGLONG kTicksPerSecond = 10000000;

ULONGLONG Now() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// "<yyyymmdd>.<hhmmss>" of a moment, in local time, as the kit dates its file names.
std::wstring DateAndTime(ULONGLONG moment) {
    FILETIME time = {static_cast<DWORD>(moment), static_cast<DWORD>(moment >> 32)};
    SYSTEMTIME universal, local;
    FileTimeToSystemTime(&time, &universal);
    SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
    wchar_t text[32];
    swprintf_s(text, L"%04u%02u%02u.%02u%02u%02u", local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
               local.wSecond);
    return text;
}

// Files put, before a run, under the names the kit used to give the undo file and its own log,
// which anyone could foresee: "Sweeper.<yyyymmdd>.<hhmmss>.undo.reg" and ".txt", dated with the
// run's start, in the local application data folder and in the program data folder. One is
// planted for every second of the next minute, so that a run that starts meanwhile meets its
// names. With `locked`, this process holds a lock on each whole file, as any process of the user
// could.
class PlantedFiles {
public:
    explicit PlantedFiles(bool locked) : end_(Now() + kPlantedSeconds * kTicksPerSecond) {
        std::string undoBytes(reinterpret_cast<const char*>(kPlantedUndoText), sizeof kPlantedUndoText - 2);
        ULONGLONG first = Now() - kTicksPerSecond;
        for (ULONGLONG moment = first; moment < end_; moment += kTicksPerSecond) {
            std::wstring name = L"Sweeper." + DateAndTime(moment);
            Plant(testenv::LocalAppData() + L"\\" + name + L".undo.reg", undoBytes, locked);
            Plant(testenv::ProgramData() + L"\\" + name + L".undo.reg", undoBytes, locked);
            Plant(testenv::LocalAppData() + L"\\" + name + L".txt", kPlantedLogText, locked);
        }
    }
    ~PlantedFiles() { Remove(); }

    // Whether the names covered every second from their planting until now.
    bool CoverUntilNow() const { return Now() < end_; }
    void Release() {
        for (Planted& planted : plants_)
            planted.handle.Reset();
    }
    // The planted files that are no longer as they were planted.
    std::vector<std::string> Changed() const {
        std::vector<std::string> changed;
        for (const Planted& planted : plants_)
            if (testenv::ReadFile(planted.path) != planted.bytes)
                changed.push_back(N(planted.path));
        return changed;
    }
    void Remove() {
        Release();
        for (const Planted& planted : plants_)
            DeleteFileW(planted.path.c_str());
        plants_.clear();
    }

private:
    struct Planted {
        std::wstring path;
        std::string bytes;
        testenv::HandleOwner handle;
    };

    // A name already taken (the log of the run a moment ago, which may still be closing) is as
    // unusable to the coming run as a planted one, and not the test's to overwrite.
    void Plant(const std::wstring& path, const std::string& bytes, bool locked) {
        if (testenv::Exists(path))
            return;
        testenv::WriteFile(path, bytes);
        Planted planted = {path, bytes, testenv::HandleOwner()};
        if (locked) {
            // Shared for reading and writing, so that the old kit could open the file and wait.
            planted.handle.Reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
            OVERLAPPED whole = {};
            EXPECT_TRUE(LockFileEx(planted.handle.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                   MAXDWORD, MAXDWORD, &whole))
                << N(path);
        }
        plants_.push_back(std::move(planted));
    }

    ULONGLONG end_;
    std::vector<Planted> plants_;
};

} // namespace

// Nothing that was there before the run is used by it: the run makes its undo file and its log
// new, and a lock on an existing file keeps it from nothing.
TEST_F(UndoOfARun, FilesPlantedUnderTheComingNamesAreNeitherUsedNorWaitedFor) {
    struct Case {
        bool locked;
        const char* what;
    };
    const Case cases[] = {{false, "planted"}, {true, "planted and locked"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cleanuptest::Register(kOlder);
        PlantedFiles planted(c.locked);

        Run(L"0");

        ASSERT_TRUE(planted.CoverUntilNow()) << "the run outlasted the planted names: nothing was shown";
        planted.Release();
        EXPECT_EQ(planted.Changed(), std::vector<std::string>());
        planted.Remove();
        EXPECT_EQ(cleanuptest::PlacesOf(kOlder), std::vector<std::string>());
        std::vector<std::wstring> files = cleanuptest::UndoFiles();
        ASSERT_EQ(files.size(), 1u);
        std::wstring text = cleanuptest::ReadUndoText(files[0]);
        EXPECT_EQ(text.compare(0, wcslen(kFileHeader), kFileHeader), 0) << "the file begins with its header";
        EXPECT_EQ(text.find(L"Planted"), std::wstring::npos);
        EXPECT_THAT(RunMessages(), ::testing::Contains(kUndoFileLine + N(files[0])));
        cleanuptest::RemoveUndoFiles();
        cleanuptest::RemoveRunLogs(Helper());
    }
}

// The user's own "User Shell Folders" value, which any process of the user can change, moves
// none of the run's files.
TEST_F(UndoOfARun, ARedirectedLocalApplicationDataFolderIsNotFollowed) {
    const std::wstring redirected = testenv::TempDir();
    cleanuptest::Register(kOlder);
    {
        testenv::RegistryValueGuard shellFolders(HKEY_CURRENT_USER, kUserShellFolders, {L"Local AppData"});
        ASSERT_TRUE(shellFolders.Set(L"Local AppData", REG_EXPAND_SZ, redirected));
        Run(L"0");
    }

    EXPECT_EQ(testenv::ListFiles(redirected, L"*"), std::vector<std::wstring>());
    EXPECT_EQ(cleanuptest::UndoFiles().size(), 1u);
    EXPECT_FALSE(RunMessages().empty()) << "the run's log is not in the local application data folder";
    testenv::RemoveTree(redirected);
}

const wchar_t kUndoFolder[] = L"C:\\ProgramData";

// The undo folder is the machine path itself: no folder setting (Wine's known-folder query
// follows the machine's "Common AppData" value) and no variable of the environment the tool
// inherits from its user moves it.
TEST_F(UndoOfARun, TheUndoFolderIsTheMachinePathWhateverTheSettingsSay) {
    const std::wstring elsewhere = testenv::TempDir();
    cleanuptest::Register(kOlder);
    {
        testenv::RegistryValueGuard shellFolders(HKEY_LOCAL_MACHINE, kUserShellFolders, {L"Common AppData"});
        ASSERT_TRUE(shellFolders.Set(L"Common AppData", REG_EXPAND_SZ, elsewhere));
        EnvironmentVariable programData(L"ProgramData", elsewhere);
        EnvironmentVariable allUsers(L"ALLUSERSPROFILE", elsewhere);
        Run(L"0");
    }

    EXPECT_EQ(testenv::ListFiles(elsewhere, L"*"), std::vector<std::wstring>());
    EXPECT_EQ(cleanuptest::UndoFilesIn(kUndoFolder).size(), 1u);
    testenv::RemoveTree(elsewhere);
}

// The program data folder moved aside and a file in its place: a folder in which no file can be
// made.
TEST_F(UndoOfARun, AFolderWhereNoFileCanBeMadeDoesNotStopTheCleanupAndIsLogged) {
    cleanuptest::Register(kOlder);
    {
        FolderReplacedByAFile replaced(kUndoFolder);
        ASSERT_TRUE(replaced.Done());
        Run(L"0");
    }

    EXPECT_EQ(cleanuptest::PlacesOf(kOlder), std::vector<std::string>());
    std::vector<std::string> lines = StartingWith(RunMessages(), kUndoFileLine);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Undo file: none could be made in \"" + N(kUndoFolder) + "\" - errCode = 0x3");
    int sum = 0, total = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        int batch = 0;
        unsigned int error = 0;
        ASSERT_EQ(sscanf_s(lines[i].c_str(), "Undo file: %d deletions made without a record - errCode = 0x%x (%d in "
                                             "this run)",
                           &batch, &error, &total),
                  3)
            << lines[i];
        EXPECT_EQ(error, 3u);
        sum += batch;
        EXPECT_EQ(total, sum) << lines[i];
    }
    EXPECT_GE(total, 4) << "the product key, its advertised key, its upgrade code value and its Uninstall entry";
}
