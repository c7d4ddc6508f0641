/*
 * Runs qor::TaviSmartCleanUp against registry entries and program folders that each test makes
 * itself, then checks what is left and what was logged. Data takes one path: a test registers
 * products and may place TaviApp.exe, the run judges each entry as used or bad and fills a
 * qor::TaviCleanUp, and the helpers below rebuild the exact log lines to expect. Codes judged bad
 * go into a list of limited length, which then decides which component values and feature keys are
 * deleted. The tests change the machine's real keys and share them, so each must remove what it
 * made before the next one starts.
 */
#include "SmartCleanup.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CleanupTestSupport.h"
#include "GtestSupport.h"
#include "InstallerKeys.h"
#include "KeyAccessGuard.h"
#include "PackedGuid.h"
#include "ProductPlaces.h"
#include "Registry.h"
#include "TestEnvironment.h"
#include "RegistrySnapshot.h"

using cleanuptest::N;
using cleanuptest::Registration;
using ::testing::Contains;

namespace {

// The entry under this name gets DisplayVersion 9.9.9, which no fixture program has, so only its
// key name can be the reason that it stays.
const wchar_t kKeptUninstallKey[] = L"{5D1A6C03-4E72-49B8-A3F5-60C8E2B91D47}";
// Logged in front of each deletion for a bad code that found no room in the list. The tests
// compare the whole line.
const char kOverrunLine[] = "*** GUID Buffer overrun. Increase array length ***";
// The path where PlaceApp(2, ...) puts the program, and the one the "found" line must name.
const wchar_t kAppFolderLocation[] = L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe";

// Builds a registry-style GUID whose first group tells the kind and whose last group tells the
// number: Guid(0xB0000000u, 1) gives {B0000000-1111-4222-8333-000000000001}. That is 38 characters
// and a terminator, so it fits the 40 of the buffer.
std::wstring Guid(unsigned int kind, unsigned int number) {
    wchar_t text[40];
    swprintf_s(text, L"{%08X-1111-4222-8333-%012X}", kind, number);
    return text;
}
// Product and component codes differ in their first group, so the same number can serve for both
// without the two ever being equal.
std::wstring ProductCode(unsigned int number) { return Guid(0xB0000000u, number); }
std::wstring ComponentCode(unsigned int number) { return Guid(0xC0000000u, number); }

// The helpers below build their expected lines here, so a change of the log's wording or separator
// shows up in all of them at once.
std::string Line(const char* prefix, const std::wstring& key, const std::wstring& entry) {
    return prefix + N(key) + "\\" + N(entry);
}
// Installer keys name a product by its packed code, so the entry is packed here. The Uninstall
// helpers take the entry name as it stands, because those keys use the plain code with braces or
// any other name.
std::string UsedInstall(const Registration& r) {
    return Line("Used TaviInstallGUID: ", testenv::kProductsKey, testenv::Packed(r.productCode));
}
std::string BadInstall(const wchar_t* key, const Registration& r) {
    return Line("Bad TaviInstallGUID:(D) ", key, testenv::Packed(r.productCode));
}
std::string UsedUninstall(const wchar_t* key, const std::wstring& entry) {
    return Line("Used TaviUninstallGUID: ", key, entry);
}
std::string BadUninstall(const wchar_t* key, const std::wstring& entry) {
    return Line("Bad TaviUninstallGUID:(D) ", key, entry);
}
// A component's key bears the packed component code, and each product using it has a value named
// by its packed product code. The line therefore names the component in its key part and the
// product in its entry part.
std::string BadComponent(const Registration& r) {
    return Line("Bad TaviRegKey:(D) ", std::wstring(testenv::kComponentsKey) + L"\\" +
                                           testenv::Packed(r.componentCode),
                testenv::Packed(r.productCode));
}
std::string Checking(const wchar_t* key) { return "Checking: " + N(key); }

// Every test starts and ends without product folders and without the registrations it made.
class SmartCleanup : public ::testing::Test {
protected:
    void SetUp() override { testenv::RemoveProductFolders(); }
    // Tests that loop over cases also call this by hand between cases. The two lists are not
    // emptied, so later calls go over the same entries again, and removing something already gone
    // has to be harmless.
    void TearDown() override {
        for (const Registration& r : registered_)
            cleanuptest::Unregister(r);
        for (const std::wstring& key : keys_)
            testenv::DeleteKey(key);
        testenv::RemoveProductFolders();
        cleanuptest::RemoveUndoFiles();  // but for this process's own, which stays open until it ends
    }

    // Noted before it is made, so that a registration that is only half made when a test stops is
    // still removed.
    void Register(const Registration& r) {
        registered_.push_back(r);
        cleanuptest::Register(r);
    }
    // An Add/Remove Programs entry of its own; a null value is left out.
    void AddUninstallEntry(const wchar_t* key, const std::wstring& name, const wchar_t* displayName,
                           const wchar_t* displayVersion) {
        std::wstring path = std::wstring(key) + L"\\" + name;
        keys_.push_back(path);
        testenv::MakeKey(path);
        // Null and an empty string are different cases: null leaves the value out, while an empty
        // string writes a value that is there but holds nothing. The cleanup judges the two
        // differently for versions.
        if (displayName)
            testenv::SetString(path, L"DisplayName", displayName);
        if (displayVersion)
            testenv::SetString(path, L"DisplayVersion", displayVersion);
    }
    // For keys that a test makes without the helpers above. It only notes the path, so it can be
    // called before the key exists.
    void RemoveAfterwards(const std::wstring& key) { keys_.push_back(key); }

    // The log object has to live across the whole cleanup call and be read before it goes out of
    // scope. The result stays in cleanUp_ for the checks; loops that check the result for each
    // case use an object of their own instead, so that nothing carries over from the case before.
    std::vector<std::string> Run() {
        cleanuptest::OwnLog log;
        qor::TaviSmartCleanUp(cleanUp_);
        return log.Messages();
    }

    qor::TaviCleanUp cleanUp_;

private:
    std::vector<Registration> registered_;
    std::vector<std::wstring> keys_;
};

} // namespace

TEST_F(SmartCleanup, TheInstalledProgramsVersionDecidesWhatStays) {
    struct Case {
        const wchar_t* app;       // fixture folder of the TaviApp.exe at location 2; null: none
        const char* versionLine;  // the version the log shows
        bool currentKept;         // the registration whose DisplayVersion the program has
        bool keptKeyKept;         // the Uninstall entry kept while the version is known
        bool appKept;
    };
    const Case cases[] = {
        {nullptr, nullptr, false, false, false},
        {L"2.1.39.0", "2.1.39.0", true, true, true},
        {L"1.0.57.0", "1.0.57.0", false, false, false},   // counts as no installation at all
        {L"11.0.57.0", "11.0.57.0", false, false, false}, // holds 1.0.57.0
        {L"none", "", false, false, true},                // unknown version: folders stay, registrations go
    };
    // The two differ only in codes and version, so a different outcome can come from nothing but
    // the version.
    const Registration current = {ProductCode(1), L"Orvane(R) Tavi", L"2.1.39", ComponentCode(1), true};
    const Registration older = {ProductCode(2), L"Orvane(R) Tavi", L"2.0.11", ComponentCode(2), true};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.app ? N(c.app) : "no TaviApp.exe");
        testenv::RemoveProductFolders();
        Register(current);
        Register(older);
        AddUninstallEntry(testenv::kUninstallKey, kKeptUninstallKey, L"Orvane(R) Tavi", L"9.9.9");
        if (c.app)
            cleanuptest::PlaceApp(2, c.app);
        // A new result object for each case: a used code left from the case before would satisfy
        // or spoil the check of usedInstallCode below.
        qor::TaviCleanUp cleanUp;
        cleanuptest::OwnLog log;

        qor::TaviSmartCleanUp(cleanUp);

        std::vector<std::string> lines = log.Messages();
        // Has to stop the test, since front() and back() of an empty vector are undefined.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), ">>[TaviSmartCleanUp()]");
        EXPECT_EQ(lines.back(), "<<[TaviSmartCleanUp()]");
        EXPECT_THAT(lines, testenv::HasLineIf(c.app != nullptr, "TaviApp.exe found: " + N(kAppFolderLocation)));
        // Without a program there is no version to expect. The "none" case has an empty
        // versionLine rather than a null one, so there the line with nothing after the colon is
        // still required.
        if (c.versionLine) {
            EXPECT_THAT(lines, Contains(std::string("TaviApp.exe version: ") + c.versionLine));
        }
        // An empty list means that no trace of the registration is left in any of its places; a
        // full one means that the run took nothing from it.
        EXPECT_EQ(cleanuptest::PlacesOf(current),
                  c.currentKept ? cleanuptest::AllPlacesOf(current) : std::vector<std::string>());
        EXPECT_THAT(lines, testenv::HasLineIf(c.currentKept, UsedInstall(current)));
        EXPECT_THAT(lines,
                    testenv::HasLineIf(c.currentKept, UsedUninstall(testenv::kUninstallKey, current.productCode)));
        EXPECT_EQ(cleanuptest::PlacesOf(older), std::vector<std::string>());
        EXPECT_THAT(lines, Contains(BadInstall(testenv::kProductsKey, older)));
        EXPECT_THAT(lines, Contains(BadComponent(older)));
        EXPECT_EQ(testenv::KeyExists(std::wstring(testenv::kUninstallKey) + L"\\" + kKeptUninstallKey),
                  c.keptKeyKept);
        // Both helpers have the same signature, so this picks one of two function pointers and the
        // check below needs no branches.
        auto keptKeyLine = c.keptKeyKept ? UsedUninstall : BadUninstall;
        EXPECT_THAT(lines, Contains(keptKeyLine(testenv::kUninstallKey, kKeptUninstallKey)));
        EXPECT_EQ(testenv::Exists(kAppFolderLocation), c.appKept);
        // The code is stored packed, not in braces, and is empty when no registration is in use.
        EXPECT_STREQ(cleanUp.usedInstallCode.Text(),
                     c.currentKept ? testenv::Packed(current.productCode).c_str() : L"");
        // Called by hand so that the next case starts without this one's keys and folders. The
        // framework calls it once more after the last case.
        TearDown();
    }
}

TEST_F(SmartCleanup, JudgesEachRegistrationByItsNameAndVersion) {
    cleanuptest::PlaceApp(2, L"2.1.39.0");
    // The only registration in use: its DisplayVersion is there but empty.
    const Registration used = {ProductCode(100), L"Orvane(R) Tavi", L"", ComponentCode(100), true};
    Register(used);
    // Twelve foreign installations of the product: more than the list of bad codes holds.
    const wchar_t* const names[] = {L"Orvane(R) Tavi", L"Orvane(R) Tavi Driver", L"Orvane(R) Velloran",
                                    L"Orvane\u00AE Velloran", L"Setup of Orvane(R) Tavi"};
    std::vector<Registration> bad;
    // The remainder by 5 goes through all the product names: i = 1 takes "Orvane(R) Tavi Driver",
    // and i = 5 takes the first again. Numbers 3, 6, 9 and 12 get a null version, which counts as
    // bad, unlike the empty version of `used`.
    for (unsigned int i = 1; i <= 12; ++i) {
        Registration r = {ProductCode(i), names[i % 5], i % 3 ? L"3.0.1" : nullptr, ComponentCode(i), true};
        bad.push_back(r);
        Register(r);
    }
    // Other products: the names only match case-sensitively and in full.
    const Registration upperCase = {ProductCode(200), L"ORVANE(R) TAVI", L"3.0.1", ComponentCode(200), false};
    const Registration plainName = {ProductCode(201), L"Orvane Tavi", L"3.0.1", ComponentCode(201), false};
    Register(upperCase);
    Register(plainName);
    const std::wstring nameless = ProductCode(300);
    // Without a DisplayName nothing ties the entry to the product, so it has to stay although its
    // version does not match the program's.
    AddUninstallEntry(testenv::kUninstallKey, nameless, nullptr, L"3.0.1");
    // A per-machine product key without InstallProperties is neither kept nor deleted.
    const std::wstring propertyless = std::wstring(testenv::kProductsKey) + L"\\" +
                                      testenv::Packed(ProductCode(301));
    RemoveAfterwards(propertyless);
    testenv::MakeKey(propertyless + L"\\Patches");
    // The 32-bit view's Add/Remove Programs entries.
    const std::wstring wowBad = ProductCode(400);
    const std::wstring wowUsed = ProductCode(401);
    AddUninstallEntry(testenv::kWow64UninstallKey, wowBad, L"Orvane(R) Tavi", L"1.5");
    AddUninstallEntry(testenv::kWow64UninstallKey, wowUsed, L"Orvane(R) Velloran", L"2.1.39");

    std::vector<std::string> lines = Run();

    EXPECT_EQ(cleanuptest::PlacesOf(used), cleanuptest::AllPlacesOf(used));
    EXPECT_THAT(lines, Contains(UsedInstall(used)));
    EXPECT_THAT(lines, Contains(UsedUninstall(testenv::kUninstallKey, used.productCode)));
    EXPECT_STREQ(cleanUp_.usedInstallCode.Text(), testenv::Packed(used.productCode).c_str());

    // The list is full at ten, so two of the twelve bad codes are refused. The loop below reads
    // badCodes up to this count, which is why a wrong count ends the test.
    ASSERT_EQ(cleanUp_.count, 10);
    // The test does not settle which two codes are refused, as that depends on the order in which
    // the run meets them. It only counts them.
    int unlisted = 0;
    for (const Registration& r : bad) {
        SCOPED_TRACE(N(r.name) + " " + N(r.productCode));
        std::wstring code = testenv::Packed(r.productCode);
        bool listed = false;
        for (int i = 0; i < cleanUp_.count; ++i)
            listed = listed || code == cleanUp_.badCodes[i].Text();
        // Its registrations go in any case; its component value and feature key only when listed.
        std::vector<std::string> left = cleanuptest::PlacesOf(r);
        std::vector<std::string> expectedLeft;
        if (!listed)
            expectedLeft = {"Component", "Feature"};
        EXPECT_EQ(left, expectedLeft);
        EXPECT_THAT(lines, testenv::HasLineIf(listed, BadComponent(r)));
        EXPECT_THAT(lines, testenv::HasLineIf(listed, BadInstall(testenv::kFeaturesKey, r)));
        EXPECT_THAT(lines, Contains(BadUninstall(testenv::kUninstallKey, r.productCode)));
        // In these four places an entry is deleted because of what it is, not because its code is
        // listed, so the line is expected for refused codes too.
        for (const wchar_t* key : {testenv::kProductsKey, testenv::kAdvertisedKey,
                                   testenv::kClassesUpgradeKey, testenv::kInstallerUpgradeKey}) {
            int at = cleanuptest::IndexOf(lines, BadInstall(key, r));
            // The check below reads the line before this one, so index 0 would be as wrong as a
            // missing line.
            ASSERT_GT(at, 0) << N(key);
            // A refused code reports the overrun before each of its deletions.
            if (!listed) {
                EXPECT_EQ(lines[at - 1], kOverrunLine) << N(key);
            }
        }
        unlisted += listed ? 0 : 1;
    }
    EXPECT_EQ(unlisted, 2);

    EXPECT_EQ(cleanuptest::PlacesOf(upperCase), cleanuptest::AllPlacesOf(upperCase));
    EXPECT_EQ(cleanuptest::PlacesOf(plainName), cleanuptest::AllPlacesOf(plainName));
    EXPECT_TRUE(testenv::KeyExists(std::wstring(testenv::kUninstallKey) + L"\\" + nameless));
    EXPECT_TRUE(testenv::KeyExists(propertyless + L"\\Patches"));
    // Entries of other products must not even be mentioned: a "Used" line for them would be as
    // wrong as a "Bad" one.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(N(testenv::Packed(upperCase.productCode))), std::string::npos) << line;
        EXPECT_EQ(line.find(N(nameless)), std::string::npos) << line;
    }

    EXPECT_FALSE(testenv::KeyExists(std::wstring(testenv::kWow64UninstallKey) + L"\\" + wowBad));
    EXPECT_THAT(lines, Contains(BadUninstall(testenv::kWow64UninstallKey, wowBad)));
    EXPECT_TRUE(testenv::KeyExists(std::wstring(testenv::kWow64UninstallKey) + L"\\" + wowUsed));
    EXPECT_THAT(lines, Contains(UsedUninstall(testenv::kWow64UninstallKey, wowUsed)));
    // Each view had an entry in use, but this member holds a single name, and it has to be the one
    // from the 32-bit view.
    EXPECT_STREQ(cleanUp_.usedUninstallKey.Text(), wowUsed.c_str());
}

// With nothing registered, the log comes down to the "Checking" lines, which makes the order of
// the passes and the handling of missing keys visible.
TEST_F(SmartCleanup, PassesRunInOrderAndMissingKeysAreCreatedEmpty) {
    const std::vector<std::wstring> passKeys = testenv::CleanupPassKeys();
    const wchar_t* const missing[] = {testenv::kClassesUpgradeKey, testenv::kInstallerUpgradeKey,
                                      testenv::kWow64UninstallKey};
    // Deleted before the run, so that the empty keys found afterwards can only have been made by
    // it.
    for (const wchar_t* key : missing)
        testenv::DeleteKey(key);

    std::vector<std::string> lines = Run();

    std::vector<int> at;
    for (const std::wstring& key : passKeys) {
        at.push_back(cleanuptest::IndexOf(lines, Checking(key.c_str())));
        EXPECT_GE(at.back(), 0) << N(key);
    }
    // Strictly rising positions prove the order. Comparing neighbours is enough, and the message
    // names the pass that came too early.
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_LT(at[i - 1], at[i]) << N(passKeys[i]);
    // Nothing is there to judge: each "Checking" line is followed by the next one.
    EXPECT_EQ(at[3] - at[2], 1);
    EXPECT_EQ(at[4] - at[3], 1);
    // Index 7 is the last of the eight passes, and the closing line has to follow it directly.
    EXPECT_EQ(lines[at[7] + 1], "<<[TaviSmartCleanUp()]");
    for (const wchar_t* key : missing) {
        EXPECT_EQ(testenv::SubKeyCount(key), 0) << N(key);
        EXPECT_EQ(testenv::ValueCount(key), 0) << N(key);
    }
}

// A pass key that cannot be opened with full access (one that another product locked: everyone
// may read it, nobody may change it) or cannot be made (under a volatile key only volatile keys
// can be) is skipped: its "Checking" line is all the pass logs, what it holds stays, and the
// passes after it still run.
TEST_F(SmartCleanup, APassKeyThatCannotBeOpenedOrMadeIsSkipped) {
    // kReadOnly limits the access to the existing key. kUnderAVolatileKey takes the key away and
    // replaces its parent, so that opening and making it both fail.
    enum How { kReadOnly, kUnderAVolatileKey };
    struct Case {
        const wchar_t* key;
        How how;
        std::vector<std::string> kept;  // the places of the registration that stay
    };
    // The list serves to find which pass follows the skipped one, whose "Checking" line has to
    // come next in the log.
    const std::vector<std::wstring> passKeys = testenv::CleanupPassKeys();
    // No program is installed, so every entry of the registration is bad and just the skipped pass
    // leaves something behind. The last two cases keep nothing: the registration has no place in
    // the 32-bit view, whose own entry is checked apart, and a key that was never made holds
    // nothing.
    const Case cases[] = {
        {testenv::kProductsKey, kReadOnly, {"InstallProperties"}},
        {testenv::kAdvertisedKey, kReadOnly, {"Products"}},
        {testenv::kClassesUpgradeKey, kReadOnly, {"ClassesUpgradeCode"}},
        {testenv::kInstallerUpgradeKey, kReadOnly, {"InstallerUpgradeCode"}},
        {testenv::kComponentsKey, kReadOnly, {"Component"}},
        {testenv::kFeaturesKey, kReadOnly, {"Feature"}},
        {testenv::kUninstallKey, kReadOnly, {"Uninstall"}},
        {testenv::kWow64UninstallKey, kReadOnly, {}},
        {testenv::kClassesUpgradeKey, kUnderAVolatileKey, {}},
    };
    const std::wstring volatileParent = testenv::kClassesUpgradeCodesKey;
    for (const Case& c : cases) {
        SCOPED_TRACE(N(c.key) + (c.how == kReadOnly ? " read-only" : " under a volatile key"));
        const Registration older = {ProductCode(2), L"Orvane(R) Tavi", L"2.0.11", ComponentCode(2),
                                    c.how != kUnderAVolatileKey};
        if (c.how == kUnderAVolatileKey) {
            // The old key has to go first, because RegCreateKeyExW ignores the volatile option
            // when the key already exists. Closing the handle does not remove the new key. During
            // the run, making an ordinary key beneath it fails.
            testenv::DeleteKey(volatileParent);
            HKEY volatileKey = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, volatileParent.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr),
                      ERROR_SUCCESS);
            RegCloseKey(volatileKey);
        }
        Register(older);
        const std::wstring wowEntry = ProductCode(2);
        AddUninstallEntry(testenv::kWow64UninstallKey, wowEntry, L"Orvane(R) Tavi", L"2.0.11");

        std::vector<std::string> lines;
        {
            // The inner block ends the guard before the checks and the removal below, which need
            // normal access. In the volatile case the key does not exist, so there is nothing to
            // lock and Applied() has to be false.
            testenv::KeyAccessGuard locked(c.key, KEY_READ);
            ASSERT_EQ(locked.Applied(), c.how == kReadOnly);
            lines = Run();
        }

        // The volatile parent has to go before the ordinary key can be made again; without this,
        // the cases and tests that follow would meet the same failure.
        if (c.how == kUnderAVolatileKey) {
            testenv::DeleteKey(volatileParent);
            testenv::MakeKey(testenv::kClassesUpgradeKey);
        }
        // A key that is not in the list gives the list's size, which the next check catches before
        // it is used as an index.
        size_t pass = std::find(passKeys.begin(), passKeys.end(), c.key) - passKeys.begin();
        ASSERT_LT(pass, passKeys.size());
        int at = cleanuptest::IndexOf(lines, Checking(c.key));
        ASSERT_GE(at, 0);
        ASSERT_LT(static_cast<size_t>(at) + 1, lines.size());
        // The next pass's line directly after this one shows both that the skipped pass logged
        // nothing more and that the run went on. After the last pass it is the closing line
        // instead.
        EXPECT_EQ(lines[at + 1], pass + 1 < passKeys.size() ? Checking(passKeys[pass + 1].c_str())
                                                             : std::string("<<[TaviSmartCleanUp()]"));
        EXPECT_EQ(cleanuptest::PlacesOf(older), c.kept);
        // This compares pointers, not text. It holds because the table above takes its pointer
        // from the same constant.
        EXPECT_EQ(testenv::KeyExists(std::wstring(testenv::kWow64UninstallKey) + L"\\" + wowEntry),
                  c.key == testenv::kWow64UninstallKey);
        // The next case uses the same codes again, so the entries are removed here and not left to
        // the end of the test.
        cleanuptest::Unregister(older);
        testenv::DeleteKey(std::wstring(testenv::kWow64UninstallKey) + L"\\" + wowEntry);
    }
}

// Very long names, values that cannot be read and values of unusual types must neither break a
// pass nor lead it to entries of other products.
TEST_F(SmartCleanup, OddNamesAndValuesStayInsideTheProductsEntries) {
    // Registry key names hold up to 255 characters; value names may be longer than the walk reads.
    const std::wstring longProduct(255, L'P');
    const std::wstring longForeign(255, L'F');
    AddUninstallEntry(testenv::kUninstallKey, longProduct, L"Orvane(R) Tavi", L"0.1");
    AddUninstallEntry(testenv::kUninstallKey, longForeign, L"Halden Viewer", L"0.1");
    const std::wstring longComponent = std::wstring(testenv::kComponentsKey) + L"\\" + std::wstring(255, L'C');
    RemoveAfterwards(longComponent);
    const Registration bad = {ProductCode(7), L"Orvane(R) Tavi", L"0.1", ComponentCode(7), true};
    Register(bad);
    testenv::SetString(longComponent, testenv::Packed(bad.productCode), L"x");
    // Here the code is only the end of a 232-character name. The value still has to go, because a
    // component value is matched by the code it contains.
    testenv::SetString(longComponent, std::wstring(200, L'V') + testenv::Packed(bad.productCode), L"x");
    // Sorted and made in this order, so the longest name has the lowest index on every system:
    // the downward walk reads the 259-character name first and then ends at the one it cannot read.
    const std::wstring tooLong = std::wstring(300, L'A');
    const std::wstring fits = std::wstring(259, L'B');
    testenv::SetString(testenv::kInstallerUpgradeKey, tooLong, L"");
    testenv::SetString(testenv::kInstallerUpgradeKey, fits, L"");
    // Values of other types than text are read as the text of their bytes, never past their end.
    struct TypedName {
        const wchar_t* entry;
        DWORD type;
        DWORD bytes;
        bool product;
    };
    const wchar_t productName[] = L"Orvane(R) Tavi";
    // The name has 14 characters, so 28 bytes. With one byte less, 13 whole characters remain,
    // "Orvane(R) Tav", which is not the product's name. The four bytes of the DWORD read as "Or",
    // and the expandable string's 30 bytes include the terminator.
    const DWORD textBytes = 14 * sizeof(wchar_t);  // without a terminator
    const TypedName typed[] = {
        {L"BinaryName", REG_BINARY, textBytes, true},
        {L"OddBinaryName", REG_BINARY, textBytes - 1, false},  // the half character is dropped
        {L"EmptyBinaryName", REG_BINARY, 0, false},
        {L"DwordName", REG_DWORD, 4, false},
        {L"ExpandName", REG_EXPAND_SZ, textBytes + 2, true},
    };
    for (const TypedName& t : typed) {
        // Makes the bare key, so that the DisplayName written next, with its own type and length,
        // is the only value in it.
        AddUninstallEntry(testenv::kUninstallKey, t.entry, nullptr, nullptr);
        testenv::SetValue(std::wstring(testenv::kUninstallKey) + L"\\" + t.entry, L"DisplayName", t.type,
                              productName, t.bytes);
    }

    std::vector<std::string> lines = Run();

    EXPECT_FALSE(testenv::KeyExists(std::wstring(testenv::kUninstallKey) + L"\\" + longProduct));
    EXPECT_THAT(lines, Contains(BadUninstall(testenv::kUninstallKey, longProduct)));
    EXPECT_TRUE(testenv::KeyExists(std::wstring(testenv::kUninstallKey) + L"\\" + longForeign));
    EXPECT_EQ(testenv::ValueCount(longComponent), 0);
    EXPECT_THAT(lines, Contains(Line("Bad TaviRegKey:(D) ", longComponent,
                                     std::wstring(200, L'V') + testenv::Packed(bad.productCode))));
    // This value goes although its name is no product code, because what stands under the
    // product's upgrade code belongs to the product. The 300-character one stays, because the walk
    // ends there.
    EXPECT_FALSE(testenv::ValueExists(testenv::kInstallerUpgradeKey, fits));
    EXPECT_TRUE(testenv::ValueExists(testenv::kInstallerUpgradeKey, tooLong));
    for (const TypedName& t : typed)
        EXPECT_EQ(testenv::KeyExists(std::wstring(testenv::kUninstallKey) + L"\\" + t.entry), !t.product)
            << N(t.entry);
    // The value that could not be read is still in this key, and the key is not on the fixture's
    // list, so it would remain for later tests.
    testenv::DeleteKey(testenv::kInstallerUpgradeKey);
}

// Only names of 32 hexadecimal digits are product codes. Any other name met where the passes take
// codes (a value under the product's upgrade code, a product registration's key) is never listed:
// listed, it would take every component value that contains it, of every product.
TEST_F(SmartCleanup, OnlyPackedCodesAreListedWhereverTheirNamesStand) {
    // The one real code among the names. It shows that the listing works in each place, so that
    // the empty lists of the other cases mean something.
    const std::wstring realCode = testenv::Packed(ProductCode(20));
    struct Case {
        std::wstring name;
        bool code;
    };
    const Case cases[] = {
        {L"0", false},
        {L"", false},
        {L"abc", false},
        {L"0123456789ABCDEF0123456789ABCDE", false},    // 31 digits
        {L"0123456789ABCDEF0123456789ABCDEF0", false},  // 33 digits
        {L"0123456789ABCDEF0123456789ABCDEG", false},   // 32 characters, one not a digit
        {realCode, true},
    };
    // The values index placeNames below, so both have to keep the same order.
    enum Place { kClassesUpgradeValue, kInstallerUpgradeValue, kProductKey, kAdvertisedKey };
    const char* const placeNames[] = {"classes upgrade code value", "installer upgrade code value",
                                      "per-machine product key", "advertised product key"};
    // Another product's component: client values whose names hold each of the texts above.
    const std::wstring foreignComponent =
        std::wstring(testenv::kComponentsKey) + L"\\" + testenv::Packed(ComponentCode(900));
    std::vector<std::wstring> foreignClients = {testenv::Packed(ProductCode(901)),
                                                testenv::Packed(ProductCode(902))};
    // "abc" becomes the client name "7abc7", which would be deleted if "abc" were ever listed. The
    // empty name needs no client of its own, since every name contains an empty text.
    for (const Case& c : cases)
        if (!c.code && !c.name.empty())
            foreignClients.push_back(L"7" + c.name + L"7");
    const std::wstring ownComponent =
        std::wstring(testenv::kComponentsKey) + L"\\" + testenv::Packed(ComponentCode(20));

    for (const Case& c : cases) {
        for (Place place : {kClassesUpgradeValue, kInstallerUpgradeValue, kProductKey, kAdvertisedKey}) {
            if (c.name.empty() && (place == kProductKey || place == kAdvertisedKey))
                continue;  // a key cannot have an empty name
            SCOPED_TRACE("\"" + N(c.name) + "\" as " + placeNames[place]);
            // Written anew in each round, because the end of the round deletes the whole component
            // key.
            for (const std::wstring& client : foreignClients)
                testenv::SetString(foreignComponent, client, L"C:\\Program Files\\Halden Software\\x.dll");
            // The product's own component value. It is expected to go just when realCode is
            // listed, so it shows what the list does.
            testenv::SetString(ownComponent, realCode, L"C:\\Program Files\\Orvane Corporation\\x.dll");
            std::wstring entry;
            // The two upgrade code places are values and leave `entry` empty; the two key places
            // set it to the key's path. The checks and the removal below go by that. The product's
            // name is read from a different spot for each kind of key, under InstallProperties or
            // on the key itself.
            switch (place) {
            case kClassesUpgradeValue:
                testenv::SetString(testenv::kClassesUpgradeKey, c.name, L"");
                break;
            case kInstallerUpgradeValue:
                testenv::SetString(testenv::kInstallerUpgradeKey, c.name, L"");
                break;
            case kProductKey:
                entry = std::wstring(testenv::kProductsKey) + L"\\" + c.name;
                testenv::SetString(entry + L"\\InstallProperties", L"DisplayName", L"Orvane(R) Tavi");
                break;
            case kAdvertisedKey:
                entry = std::wstring(testenv::kAdvertisedKey) + L"\\" + c.name;
                testenv::SetString(entry, L"ProductName", L"Orvane(R) Tavi");
                break;
            }
            qor::TaviCleanUp cleanUp;

            qor::TaviSmartCleanUp(cleanUp);

            std::vector<std::string> listed;
            for (int i = 0; i < cleanUp.count; ++i)
                listed.push_back(N(cleanUp.badCodes[i].Text()));
            // Compares the whole list, so a real code has to be there exactly once and nothing
            // else may be beside it.
            EXPECT_EQ(listed, c.code ? std::vector<std::string>{N(realCode)} : std::vector<std::string>());
            for (const std::wstring& client : foreignClients)
                EXPECT_TRUE(testenv::ValueExists(foreignComponent, client)) << N(client);
            EXPECT_EQ(testenv::ValueExists(ownComponent, realCode), !c.code);
            // The entry itself belongs to the product and goes as before.
            if (entry.empty()) {
                EXPECT_FALSE(testenv::ValueExists(place == kClassesUpgradeValue ? testenv::kClassesUpgradeKey
                                                                                    : testenv::kInstallerUpgradeKey,
                                                      c.name));
            } else {
                EXPECT_FALSE(testenv::KeyExists(entry));
            }

            // None of these keys is on the fixture's list. The checks above do not stop the test,
            // so this removal is reached even after one of them fails.
            for (const std::wstring& key : {foreignComponent, ownComponent, entry,
                                            std::wstring(testenv::kClassesUpgradeKey),
                                            std::wstring(testenv::kInstallerUpgradeKey)})
                if (!key.empty())
                    testenv::DeleteKey(key);
        }
    }
}

// A registration is in use when its version's numbers are the leading numbers of the program's
// file version, compared as numbers; every registration in use keeps all its entries.
TEST_F(SmartCleanup, ARegistrationIsInUseWhenItsNumbersLeadTheProgramsVersion) {
    cleanuptest::PlaceApp(2, L"2.1.39.0");
    struct Case {
        const wchar_t* version;
        bool used;
    };
    const Case cases[] = {
        {L"2.1.39", true}, {L"2.1.39.0", true}, {L"2.1.3", false},
        {L"1.39.0", false}, {L"", true},        {L"2.1.39.1", false},
    };
    std::vector<Registration> registrations;
    unsigned int number = 600;
    for (const Case& c : cases) {
        Registration r = {ProductCode(number), L"Orvane(R) Tavi", c.version, ComponentCode(number), true};
        ++number;
        registrations.push_back(r);
        Register(r);
    }

    std::vector<std::string> lines = Run();

    for (size_t i = 0; i < registrations.size(); ++i) {
        const Registration& r = registrations[i];
        SCOPED_TRACE("DisplayVersion \"" + N(cases[i].version) + "\"");
        EXPECT_EQ(cleanuptest::PlacesOf(r), cases[i].used ? cleanuptest::AllPlacesOf(r) : std::vector<std::string>());
        EXPECT_THAT(lines, testenv::HasLineIf(cases[i].used, UsedInstall(r)));
        EXPECT_THAT(lines, testenv::HasLineIf(!cases[i].used, BadInstall(testenv::kProductsKey, r)));
        EXPECT_THAT(lines, testenv::HasLineIf(cases[i].used, UsedUninstall(testenv::kUninstallKey, r.productCode)));
    }
    EXPECT_EQ(cleanUp_.usedInstallCodes.size(), 3u);
}

// With TaviApp.exe at more than one place, the installation in use is the first whose version a
// product registration names; the others are leftovers, whose folders go.
TEST_F(SmartCleanup, TheRegistrationsTellWhichOfSeveralProgramsIsInUse) {
    // Locations count from 1, so the path is found at kAppExeLocations[location - 1].
    struct Placed {
        int location;
        const wchar_t* app;
    };
    struct Case {
        const char* what;
        std::vector<Placed> placed;
        std::vector<const wchar_t*> registered;  // versions of product registrations
        int inUse;                               // location of the program in use
    };
    const Case cases[] = {
        {"a leftover before the registered one", {{1, L"2.0.11.0"}, {2, L"2.1.39.0"}}, {L"2.1.39"}, 2},
        {"none registered: the first found", {{1, L"2.0.11.0"}, {2, L"2.1.39.0"}}, {L"3.0.1"}, 1},
        {"the registered one last", {{1, L"2.1.39.0"}, {4, L"2.0.11.0"}}, {L"2.0.11"}, 4},
        {"both registered: the first in order", {{2, L"2.1.39.0"}, {3, L"2.0.11.0"}}, {L"2.0.11", L"2.1.39"}, 2},
        {"an empty registered version names none of them", {{1, L"2.0.11.0"}, {2, L"2.1.39.0"}}, {L"", L"2.1.39"}, 2},
        {"only an empty registered version: the first found", {{1, L"2.0.11.0"}, {2, L"2.1.39.0"}}, {L""}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::RemoveProductFolders();
        std::vector<Registration> registrations;
        unsigned int number = 700;
        for (const wchar_t* version : c.registered) {
            Registration r = {ProductCode(number), L"Orvane(R) Tavi", version, ComponentCode(number), true};
            ++number;
            registrations.push_back(r);
            Register(r);
        }
        for (const Placed& p : c.placed)
            cleanuptest::PlaceApp(p.location, p.app);
        qor::TaviCleanUp cleanUp;
        cleanuptest::OwnLog log;

        qor::TaviSmartCleanUp(cleanUp);

        std::vector<std::string> lines = log.Messages();
        std::string inUseVersion;
        for (const Placed& p : c.placed) {
            const std::string path = N(testenv::kAppExeLocations[p.location - 1]);
            // Just the program in use may remain; a leftover goes together with its folder.
            EXPECT_EQ(testenv::Exists(testenv::kAppExeLocations[p.location - 1]), p.location == c.inUse) << path;
            if (p.location == c.inUse) {
                inUseVersion = N(p.app);
                EXPECT_THAT(lines, Contains("TaviApp.exe found: " + path));
            } else {
                EXPECT_THAT(lines, Contains("TaviApp.exe also found: " + path + " (version " + N(p.app) +
                                            ") - not the installation in use"));
            }
        }
        EXPECT_THAT(lines, Contains("TaviApp.exe version: " + inUseVersion));
        // The compared start is 19 characters long. "TaviApp.exe also found: " differs from it
        // after the twelfth character, so leftovers are not counted and exactly one program may be
        // reported as in use.
        int found = 0;
        for (const std::string& line : lines)
            found += line.compare(0, 19, "TaviApp.exe found: ") == 0 ? 1 : 0;
        EXPECT_EQ(found, 1);
        // The registration of the program in use stays, whatever else is registered; one with an
        // empty version is in use whenever the program's version is known.
        for (const Registration& r : registrations) {
            bool names = N(r.version).empty() || (N(r.version) + ".0") == inUseVersion;
            EXPECT_EQ(cleanuptest::PlacesOf(r), names ? cleanuptest::AllPlacesOf(r) : std::vector<std::string>())
                << N(r.version);
        }
        TearDown();
    }
}

// A listed product without a feature key: its "(D)" line is logged as ever, but nothing existed
// and nothing was deleted, so the undo file misses nothing.
TEST_F(SmartCleanup, AFeatureKeyThatIsNotThereIsNoGapInTheUndoFile) {
    const Registration bad = {ProductCode(800), L"Orvane(R) Tavi", L"2.0.11", ComponentCode(800), true};
    Register(bad);
    const std::wstring feature = std::wstring(testenv::kFeaturesKey) + L"\\" + testenv::Packed(bad.productCode);
    // Takes away just the feature key, so the code is still judged bad and listed, and the pass
    // over the features then looks for a key that is not there.
    testenv::DeleteKey(feature);

    std::vector<std::string> lines = Run();

    // The line follows from the listed code alone, whether or not there was a key to delete.
    EXPECT_THAT(lines, Contains(BadInstall(testenv::kFeaturesKey, bad)));
    // Compares the first 23 characters, the length of the quoted text, so such a line is caught
    // whatever follows it.
    for (const std::string& line : lines)
        EXPECT_NE(line.compare(0, 23, "Undo file: not recorded"), 0) << line;
    EXPECT_EQ(cleanuptest::PlacesOf(bad), std::vector<std::string>());
}
