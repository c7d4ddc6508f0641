#include <windows.h>

#include <string>
#include <vector>

#include "GtestSupport.h"
#include "InstallerKeys.h"
#include "KitFolder.h"
#include "KitVersion.h"
#include "LogLines.h"
#include "Msiexec.h"
#include "PackedGuid.h"
#include "ProductPlaces.h"
#include "RegKey.h"
#include "Registry.h"
#include "SentCommand.h"
#include "ServerLines.h"
#include "ShippedKit.h"
#include "TestEnvironment.h"
#include "Wmi.h"

// The shipped setup folder as users run it: its 32-bit launcher, log server and cleanup tool on
// 64-bit Windows (OnWin64: a WoW64 prefix) and on 32-bit Windows (OnWin32: a win32 prefix). This
// program is itself a 32-bit one, so it sees the registry and the folders as the 32-bit kit does.

using namespace shippedkit;
using testenv::kInstalledApp;
using testenv::KeyExists;
using testenv::Narrow;
using testenv::ValueExists;
using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

const char kCleanupTag[] = "[M=PRE_INST_CLN]";
const char kSmartCleanupStart[] = ">>[TaviSmartCleanUp()]";
const char kOnlyOn64Bit[] = "OSx64 detected - RUN Sweeper64.exe";
const char kChecking[] = "Checking: ";
std::vector<std::string> NarrowAll(const std::vector<std::wstring>& texts) {
    std::vector<std::string> narrow;
    for (const std::wstring& text : texts)
        narrow.push_back(Narrow(text));
    return narrow;
}

const std::vector<std::string> kAllPassKeys = NarrowAll(testenv::CleanupPassKeys());
// The keys of the 32-bit cleanup tool's passes 1 to 7, in their order.
const std::vector<std::string> kPassKeys(kAllPassKeys.begin(), kAllPassKeys.begin() + testenv::kPassesOf32BitTool);
// The pass that only the 64-bit cleanup tool has: its presence names the build that ran.
const std::string kPass8Key = kAllPassKeys.back();

bool IsWow64() {
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    return wow64 != FALSE;
}

// The seven header lines of a log file and the build version they name. The cleanup tool's own
// file gives them its line prefix and tags; the log server's file has them bare.
void ExpectHeader(const std::vector<std::string>& lines, const char* version) {
    EXPECT_THAT(testenv::MessagesOf(lines), testenv::OpensWithHeader(version, testenv::HeaderOf::AnyProcess));
}

class ShippedKit : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    virtual void Clean() {
        testenv::RemoveLogs(kSetupLogs);
        testenv::RemoveLogs(kCleanupLogs);
        testenv::RemoveProductFolders();
    }
};

class OnWin64 : public ShippedKit {
protected:
    void SetUp() override {
        ASSERT_TRUE(IsWow64()) << "these tests need a 64-bit Windows (WoW64) prefix";
        ShippedKit::SetUp();
    }
    void Clean() override {
        if (testenv::Exists(kInstalledApp))
            testenv::UninstallProduct(kDemoX64Code);
        ShippedKit::Clean();
    }
};

class OnWin32 : public ShippedKit {
protected:
    void SetUp() override {
        SYSTEM_INFO system;
        GetNativeSystemInfo(&system);
        ASSERT_EQ(system.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL)
            << "these tests need a 32-bit Windows (win32) prefix";
        ShippedKit::SetUp();
    }
    void Clean() override {
        if (testenv::Exists(kInstalledApp))
            testenv::UninstallProduct(kCurrentX86Code);
        if (testenv::Exists(std::wstring(kVelloranFolder) + L"\\TaviApp.exe"))
            testenv::UninstallProduct(kOlderX86Code);
        ShippedKit::Clean();
    }
};

// The runtime package of the system's architecture ran once, with "/q"; the other did not.
void ExpectOnlyPrerequisiteRan(const std::wstring& kit, const wchar_t* ran, const wchar_t* notRan) {
    std::string record = RuntimePackageRecord(kit, ran);
    ASSERT_EQ(testenv::SplitLines(record).size(), 1u) << record;
    EXPECT_EQ(testenv::ArgumentsRecorded(record), " /q\r\n");
    EXPECT_EQ(RuntimePackageRecord(kit, notRan), "");
}

// The one log of a run: the 32-bit server's header, its stop last, and the cleanup tool's
// lines, which came through the pipe (it wrote no file of its own). Returns where the smart
// cleanup starts, or -1.
int ExpectUnifiedLogWithCleanup(const std::vector<std::string>& lines) {
    ExpectHeader(lines, KIT_BUILD_VERSION_TEXT);
    EXPECT_FALSE(lines.empty());
    if (lines.empty())
        return -1;
    EXPECT_EQ(lines.back(), testenv::kServerStopped);
    int cleanupStart = IndexOf(lines, kSmartCleanupStart);
    EXPECT_GE(cleanupStart, 0) << "no line of the cleanup tool";
    if (cleanupStart >= 0) {
        EXPECT_THAT(lines[cleanupStart], HasSubstr(kCleanupTag));
    }
    EXPECT_THAT(lines, Each(Not(HasSubstr(kOnlyOn64Bit))));
    EXPECT_THAT(testenv::Logs(kCleanupLogs), IsEmpty()) << "the cleanup tool wrote a log of its own";
    return cleanupStart;
}

} // namespace

TEST_F(OnWin64, AppRunStartsSweeper64ThePrerequisiteAndTheInstallerAndLeavesOneLog) {
    std::wstring kit = MakeKit(L"kit");
    PutPackage(kit, L"x64", Package::DemoX64);
    PutPackage(kit, L"x86", Package::CurrentX86);
    PutRuntimePackages(kit);

    testenv::ChildResult run = RunProgram(kit + L"\\Stagehand.exe", L"/APP /v/qn");
    ASSERT_TRUE(testenv::Finished(run));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(testenv::CountSent(run.debugOutput, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn "), 1u);
    EXPECT_TRUE(testenv::Exists(kInstalledApp)) << "the x64 package was not installed";

    ExpectOnlyPrerequisiteRan(kit, L"vcredist_x64.exe", L"vcredist_x86.exe");

    // One log, written by the 32-bit log server, with the 64-bit cleanup tool's lines in it.
    std::vector<std::string> lines = testenv::OnlyLog(kSetupLogs);
    int cleanupStart = ExpectUnifiedLogWithCleanup(lines);
    ASSERT_GE(cleanupStart, 0);
    EXPECT_GE(IndexOf(lines, kChecking + kPass8Key, cleanupStart), 0)
        << "the cleanup tool that ran was not Sweeper64.exe";
}

TEST_F(OnWin64, InstallerExitCodesArePassedOnInFull) {
    DWORD missingPackageCode =
        testenv::RunMsiexec(L"/I \"" + testenv::TempDir() + L"\\nothing here\\Orvane(R) Tavi.msi\" /qn");
    ASSERT_NE(missingPackageCode, 0u);
    ASSERT_NE(missingPackageCode, 1603u);

    struct Case {
        const char* what;
        bool withPackage;
        DWORD exitCode;
    } cases[] = {
        {"package missing", false, missingPackageCode},
        {"launch condition fails", true, 1603},
    };
    for (const Case& c : cases) {
        std::wstring kit = MakeKit(L"kit");
        if (c.withPackage)
            PutPackage(kit, L"x64", Package::FailingX86);
        testenv::ChildResult run = RunProgram(kit + L"\\Stagehand.exe", L"/APP /v/qn");
        ASSERT_TRUE(run.started) << c.what;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
    }
}

TEST_F(OnWin64, Sweeper32OnItsOwnOnlyReportsThe64BitSystemAndChangesNothing) {
    // What a full cleanup would remove: an earlier installation's folder (no TaviApp.exe exists,
    // so every product folder goes) and its Add/Remove Programs entry in the 32-bit view.
    const std::wstring marker = std::wstring(kVelloranFolder) + L"\\marker.txt";
    const std::wstring entry = std::wstring(testenv::kUninstallKey) + L"\\" + kOlderX86Code;
    testenv::WriteFile(marker, "earlier installation");
    testenv::SetString(entry, L"DisplayName", L"Orvane(R) Velloran");
    testenv::SetString(entry, L"DisplayVersion", L"2.0.12");

    std::wstring kit = MakeKit(L"kit");
    testenv::ChildResult run = RunProgram(kit + L"\\Sweeper32.exe", L"");
    ASSERT_TRUE(testenv::Finished(run));
    EXPECT_EQ(run.exitCode, 0u);

    std::vector<std::string> lines = testenv::OnlyLog(kCleanupLogs);
    ExpectHeader(lines, KIT_SWEEPER32_VERSION_TEXT);
    ASSERT_EQ(lines.size(), 8u) << "the header and one line";
    EXPECT_NE(lines[7].find(kOnlyOn64Bit), std::string::npos) << lines[7];
    EXPECT_NE(lines[7].find(kCleanupTag), std::string::npos) << lines[7];
    EXPECT_TRUE(testenv::Exists(marker));
    EXPECT_TRUE(ValueExists(entry, L"DisplayName"));
    EXPECT_THAT(testenv::Logs(kSetupLogs), IsEmpty());

    testenv::DeleteKey(entry);
}

TEST_F(OnWin64, RegistryAccessStaysInThe32BitView) {
    const std::wstring probe = L"SOFTWARE\\Orvane Corporation\\Orvane Tavi View Probe";
    testenv::SetString(probe, L"View", L"64-bit", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    testenv::SetString(probe, L"View", L"32-bit", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);

    qor::String view;
    {
        qor::RegKey key;
        ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, probe.c_str()), ERROR_SUCCESS);
        key.QueryString(L"View", view);
    }
    EXPECT_EQ(view.Compare(L"32-bit"), 0) << Narrow(view.Text() ? view.Text() : L"(none)");

    testenv::DeleteKey(probe, HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    testenv::DeleteKey(probe, HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
}

TEST_F(OnWin32, WmiReportsA32BitSystem) {
    qor::WMI wmi;
    ASSERT_EQ(wmi.Query(L"Win32_OperatingSystem"), 0);
    qor::String architecture;
    ASSERT_EQ(wmi.GetProperty(architecture, L"OSArchitecture"), 0);
    EXPECT_EQ(architecture.Compare(L"32-bit"), 0);
    EXPECT_FALSE(qor::IsOs64Bit());
}

TEST_F(OnWin32, AppRunPicksTheX86PackageSweeper32AndTheX86Prerequisite) {
    std::wstring kit = MakeKit(L"kit");
    PutPackage(kit, L"x64", Package::DemoX64);
    PutPackage(kit, L"x86", Package::CurrentX86);
    PutRuntimePackages(kit);

    testenv::ChildResult run = RunProgram(kit + L"\\Stagehand.exe", L"/APP /v/qn");
    ASSERT_TRUE(testenv::Finished(run));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(testenv::CountSent(run.debugOutput, L"msiexec /I \"x86\\Orvane(R) Tavi.msi\" /qn "), 1u);
    EXPECT_TRUE(testenv::Exists(kInstalledApp)) << "the x86 package was not installed";
    EXPECT_TRUE(KeyExists(std::wstring(testenv::kUninstallKey) + L"\\" + kCurrentX86Code));

    ExpectOnlyPrerequisiteRan(kit, L"vcredist_x86.exe", L"vcredist_x64.exe");

    // Sweeper32.exe cleaned (Sweeper64.exe cannot even start here) and reported through the pipe.
    std::vector<std::string> lines = testenv::OnlyLog(kSetupLogs);
    int cleanupStart = ExpectUnifiedLogWithCleanup(lines);
    ASSERT_GE(cleanupStart, 0);
    EXPECT_GE(IndexOf(lines, kChecking + kPassKeys[6], cleanupStart), 0);
    EXPECT_THAT(lines, Each(Not(HasSubstr(kPass8Key))));
}

TEST_F(OnWin32, Sweeper32CleansEveryRegistrationButTheOneInUse) {
    // An earlier installation under the product's other name, then the current one: both
    // registered by the Windows Installer itself, under the same upgrade code.
    ASSERT_EQ(Install(Package::OlderX86), 0u);
    ASSERT_EQ(Install(Package::CurrentX86), 0u);
    const std::wstring current = testenv::Packed(kCurrentX86Code);
    const std::wstring older = testenv::Packed(kOlderX86Code);
    const std::wstring products = testenv::kProductsKey;
    const std::wstring advertised = testenv::kAdvertisedKey;
    const std::wstring upgradeCodes[] = {testenv::kClassesUpgradeKey, testenv::kInstallerUpgradeKey};
    const std::wstring olderComponent =
        std::wstring(testenv::kComponentsKey) + L"\\" + testenv::Packed(kOlderX86Component);
    const std::wstring features = testenv::kFeaturesKey;
    const std::wstring currentEntry = std::wstring(testenv::kUninstallKey) + L"\\" + kCurrentX86Code;
    const std::wstring olderEntry = std::wstring(testenv::kUninstallKey) + L"\\" + kOlderX86Code;
    // What the cleanup is to remove must be there to begin with.
    ASSERT_TRUE(KeyExists(products + L"\\" + older + L"\\InstallProperties"));
    ASSERT_TRUE(KeyExists(advertised + L"\\" + older));
    ASSERT_TRUE(ValueExists(upgradeCodes[0], older));
    ASSERT_TRUE(ValueExists(upgradeCodes[1], older));
    ASSERT_TRUE(ValueExists(olderComponent, older));
    ASSERT_TRUE(KeyExists(features + L"\\" + older));
    ASSERT_TRUE(KeyExists(olderEntry));
    ASSERT_TRUE(testenv::Exists(std::wstring(kVelloranFolder) + L"\\TaviApp.exe"));
    // The configuration keys that the tool dumps first.
    testenv::SetString(testenv::kUserSettingsKey, L"Channel", L"wow64 test", HKEY_CURRENT_USER);
    testenv::SetString(testenv::kMachineSettingsKey, L"Channel", L"wow64 test");

    std::wstring kit = MakeKit(L"kit");
    testenv::ChildResult run = RunProgram(kit + L"\\Sweeper32.exe", L"");
    ASSERT_TRUE(testenv::Finished(run));
    EXPECT_EQ(run.exitCode, 0u);

    // The whole sequence, in order: both dumps, the installation in use, the other one's folder,
    // passes 1 to 7 and no pass 8.
    std::vector<std::string> lines = testenv::OnlyLog(kCleanupLogs);
    ExpectHeader(lines, KIT_SWEEPER32_VERSION_TEXT);
    const std::string sequence[] = {
        "HKEY_0x80000001\\Software\\Orvane Corporation\\Orvane Tavi\\Channel = wow64 test",
        "HKEY_0x80000002\\SOFTWARE\\Orvane Corporation\\Orvane Tavi\\Channel = wow64 test",
        kSmartCleanupStart,
        "TaviApp.exe found: C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe",
        "TaviApp.exe version: " KIT_DEMO_APP_VERSION_TEXT,
        "Delete Folder: C:\\Program Files\\Orvane Corporation\\Orvane Velloran",
        kChecking + kPassKeys[0],
        kChecking + kPassKeys[1],
        kChecking + kPassKeys[2],
        kChecking + kPassKeys[3],
        kChecking + kPassKeys[4],
        kChecking + kPassKeys[5],
        kChecking + kPassKeys[6],
        "<<[TaviSmartCleanUp()]",
    };
    int at = 0;
    for (const std::string& step : sequence) {
        int found = IndexOf(lines, step, at);
        EXPECT_GE(found, 0) << "missing, or out of order: " << step;
        if (found >= 0)
            at = found + 1;
    }
    // Pass 1 judges both registrations (in the order of the registry's enumeration).
    int pass1 = IndexOf(lines, kChecking + kPassKeys[0]);
    int pass2 = IndexOf(lines, kChecking + kPassKeys[1]);
    int used = IndexOf(lines, "Used TaviInstallGUID: " + kPassKeys[0] + "\\" + Narrow(current));
    int bad = IndexOf(lines, "Bad TaviInstallGUID:(D) " + kPassKeys[0] + "\\" + Narrow(older));
    EXPECT_TRUE(pass1 < used && used < pass2) << "pass 1 did not keep the registration in use";
    EXPECT_TRUE(pass1 < bad && bad < pass2) << "pass 1 did not delete the earlier registration";
    EXPECT_THAT(lines, Contains(HasSubstr("Used TaviUninstallGUID: " + Narrow(currentEntry))).Times(1));
    EXPECT_THAT(lines, Contains(HasSubstr("Bad TaviUninstallGUID:(D) " + Narrow(olderEntry))).Times(1));
    EXPECT_THAT(lines, Each(Not(HasSubstr(kPass8Key))));
    EXPECT_THAT(lines, Each(Not(HasSubstr(kOnlyOn64Bit))));

    // The earlier installation is gone from every pass's key and from disk ...
    EXPECT_FALSE(KeyExists(products + L"\\" + older));
    EXPECT_FALSE(KeyExists(advertised + L"\\" + older));
    EXPECT_FALSE(ValueExists(upgradeCodes[0], older));
    EXPECT_FALSE(ValueExists(upgradeCodes[1], older));
    EXPECT_FALSE(ValueExists(olderComponent, older));
    EXPECT_FALSE(KeyExists(features + L"\\" + older));
    EXPECT_FALSE(KeyExists(olderEntry));
    EXPECT_FALSE(testenv::Exists(kVelloranFolder));
    // ... and the one in use is whole.
    EXPECT_TRUE(KeyExists(products + L"\\" + current + L"\\InstallProperties"));
    EXPECT_TRUE(KeyExists(advertised + L"\\" + current));
    EXPECT_TRUE(ValueExists(upgradeCodes[0], current));
    EXPECT_TRUE(ValueExists(upgradeCodes[1], current));
    EXPECT_TRUE(KeyExists(features + L"\\" + current));
    EXPECT_TRUE(KeyExists(currentEntry));
    EXPECT_TRUE(testenv::Exists(kInstalledApp));

    testenv::DeleteKey(testenv::kUserSettingsKey, HKEY_CURRENT_USER);
    testenv::DeleteKey(testenv::kMachineSettingsKey);
}
