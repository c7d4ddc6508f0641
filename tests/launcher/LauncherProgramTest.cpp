/*
 * Runs the built launcher as a child process and checks what its caller gets: the exit code, the
 * installer command and the installed product. Each test makes its own kit, adds the package that
 * gives the wanted outcome and runs the launcher with the switches under test. The command is read
 * from the debugger output, or from the command lines of the launcher's descendants where every
 * letter counts. After each test the fixture removes the demo product if it is there, so one
 * test's installation does not reach the next.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "LauncherKit.h"
#include "Msiexec.h"
#include "TestEnvironment.h"

using namespace launchertest;

namespace {

// The brackets keep the blank at the end of a command visible in a failure message.
std::string Show(const std::vector<std::wstring>& texts) {
    std::string all;
    for (const std::wstring& text : texts)
        all += "[" + testenv::Narrow(text) + "] ";
    return all;
}

class LauncherProgram : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, which leaves the test's body early. It knows the demo
    // product only; a test that installs another one removes it itself.
    void TearDown() override {
        if (DemoProductInstalled())
            UninstallDemoProduct();
    }
};

} // namespace

TEST_F(LauncherProgram, WithoutAppSwitchItOnlyReportsTheInstallerCommand) {
    // Only what follows "/v" is passed on, without its outer quotes and with one blank after it:
    // "/s" and "/norestart" leave no trace. The last row also shows that a lower-case "/app" does
    // not start the installation.
    struct Case {
        const wchar_t* arguments;
        const wchar_t* command;
    } cases[] = {
        {L"", L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/s /v/qn", L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn "},
        {L"/x /v\"/qn REBOOT=ReallySuppress\"", L"msiexec /X \"x64\\Orvane(R) Tavi.msi\" /qn REBOOT=ReallySuppress "},
        {L"/app /v/qn /norestart", L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn "},
    };
    std::wstring kit = MakeKit(L"kit");
    // With a package that could be installed in place, the check that nothing was installed means
    // something.
    PutPackage(kit, DemoPackage());
    for (const Case& c : cases) {
        testenv::ChildResult run = RunLauncher(kit, c.arguments);
        const std::string arguments = testenv::Narrow(c.arguments);
        ASSERT_TRUE(run.started) << arguments;
        EXPECT_EQ(run.exitCode, 0u) << arguments;
        EXPECT_EQ(CountSent(run.debugOutput, c.command), 1u) << arguments << " gave " << Show(run.debugOutput);
        EXPECT_FALSE(DemoProductInstalled()) << arguments;
    }
}

// The two runs depend on each other: the removal needs the product that the first run installed.
TEST_F(LauncherProgram, AppSwitchInstallsTheProductAndReturnsTheInstallersCode) {
    std::wstring kit = MakeKit(L"kit");
    PutPackage(kit, DemoPackage());
    testenv::ChildResult run = RunLauncher(kit, L"/APP /v/qn");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(CountSent(run.debugOutput, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn "), 1u) << Show(run.debugOutput);
    EXPECT_TRUE(DemoProductInstalled());

    // "/x" removes it again through the same package.
    testenv::ChildResult removal = RunLauncher(kit, L"/APP /x /v/qn");
    EXPECT_EQ(removal.exitCode, 0u);
    EXPECT_FALSE(DemoProductInstalled());
}

TEST_F(LauncherProgram, ExitCodesOfTheInstallerArePassedOnInFull) {
    // The installer itself is asked for its code for a missing package, so the launcher is
    // compared with it and not with a number written down here.
    DWORD missingPackageCode =
        testenv::RunMsiexec(L"/I \"" + testenv::TempDir() + L"\\nothing here\\Orvane(R) Tavi.msi\" /qn");
    // A zero here could not be told from a successful run.
    ASSERT_NE(missingPackageCode, 0u);

    // The expected 1603 does not fit in eight bits: cut to its low byte it would arrive as 67
    // (1603 - 6 * 256).
    struct Case {
        const char* what;
        bool withPackage;
        const wchar_t* launcherName;
        bool fromOtherDirectory;
        DWORD exitCode;
    } cases[] = {
        {"package missing", false, L"Stagehand.exe", false, missingPackageCode},
        {"install fails", true, L"Stagehand.exe", false, 1603},
        {"launcher renamed", true, L"TaviSetup.exe", false, 1603},
        {"started from another folder", true, L"Stagehand.exe", true, 1603},
    };
    for (const Case& c : cases) {
        std::wstring kit = MakeKit(L"kit", c.launcherName);
        if (c.withPackage)
            PutPackage(kit, FailingPackage());
        // The command names the package by a relative path, "x64\...", so a start from a sibling
        // folder works only if the package is still looked for beside the launcher.
        std::wstring elsewhere = c.fromOtherDirectory ? kit + L"\\..\\elsewhere" : std::wstring();
        if (!elsewhere.empty())
            testenv::MakeDirs(elsewhere);
        testenv::ChildResult run = RunLauncher(kit, L"/APP /v/qn", c.launcherName, elsewhere);
        ASSERT_TRUE(run.started) << c.what;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
    }
}

TEST_F(LauncherProgram, RebootRequiredArrivesAs3010) {
    std::wstring kit = MakeKit(L"kit");
    PutPackage(kit, RebootPackage());
    testenv::ChildResult run = RunLauncher(kit, L"/APP /v\"/qn REBOOT=ReallySuppress\"");
    // EXPECT, not ASSERT: a wrong code must not skip the removal below, which the fixture does not
    // do for this product.
    EXPECT_EQ(run.exitCode, 3010u);
    testenv::UninstallProduct(kRebootProductCode);
}

TEST_F(LauncherProgram, AnMsiexecBesideTheLauncherIsNotRun) {
    std::wstring kit = MakeKit(L"kit");
    PutPackage(kit, FailingPackage());
    testenv::CopyFileTo(testenv::FixturePath(L"planted\\msiexec.exe"), kit + L"\\msiexec.exe");
    // The kit is also made the current folder, because Windows looks for a program named without a
    // path in both the caller's own folder and the current one.
    testenv::ChildResult run = RunLauncher(kit, L"/APP /v/qn", L"Stagehand.exe", kit);
    EXPECT_EQ(run.exitCode, 1603u);
    // The planted program leaves this file when it runs; the 1603 above is the failing package's
    // code.
    EXPECT_FALSE(testenv::Exists(kit + L"\\planted-msiexec-ran.txt"));
}

TEST_F(LauncherProgram, HelpWithoutADisplayDoesNotHang) {
    // No X display: the box fails at once and the run ends normally.
    std::wstring kit = MakeKit(L"kit");
    testenv::ChildResult run = RunLauncher(kit, L"/?");
    ASSERT_TRUE(run.started);
    // A box that waits for a click would keep the launcher running until RunLauncher's limit of
    // three minutes.
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0u);
}

TEST_F(LauncherProgram, InstallerParametersArriveLetterForLetter) {
    // Letters that no ANSI code page holds together: Cyrillic, Greek, CJK, and one outside the
    // Basic Multilingual Plane (a surrogate pair). The debugger output goes through the ANSI code
    // page under Wine, so the command is read where it arrives: msiexec's own command line.
    const std::wstring arguments =
        L"/APP /v\"/qn INSTALLDIR=C:\\\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u044b\\\u0422\u0430\u0432\u0438\" "
        L"/v\"COMPANY=\u682a\u5f0f\u4f1a\u793e \u30aa\u30eb\u30f4\u30a7\u30a4\u30f3\" "
        L"/vNOTE=\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac\U0001D11E";
    // The three "/v" parameters are joined in their order with one blank after each, and the outer
    // quotes go: /v"A B" /vC gives "A B C ".
    const std::wstring command =
        L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn INSTALLDIR=C:\\\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u044b"
        L"\\\u0422\u0430\u0432\u0438 COMPANY=\u682a\u5f0f\u4f1a\u793e \u30aa\u30eb\u30f4\u30a7\u30a4\u30f3 "
        L"NOTE=\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac\U0001D11E ";
    std::wstring kit = MakeKit(L"kit");
    PutStandIn(kit + L"\\Sweeper64.exe");  // quick: only msiexec's command matters here
    testenv::ChildOptions options;
    options.asDebuggee = true;
    // The installer is started by the launcher, not by this test, so its command line is seen only
    // when descendants are debugged as well.
    options.debugDescendants = true;
    options.timeoutMs = 180000;
    testenv::ChildResult run = testenv::RunChild(kit + L"\\Stagehand.exe", arguments, options);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    // The kit holds no package, so the installer cannot succeed and the exit code is not checked;
    // the command line alone decides.
    EXPECT_EQ(CountSent(run.descendantCommandLines, command), 1u) << "started: " << Show(run.descendantCommandLines);
}

TEST_F(LauncherProgram, ProgramNameFormsLeaveTheSameArguments) {
    // The switches are what follows the program name by the C runtime's rule for WinMain, as
    // before: quotes toggle, a blank or tab outside them ends the name, the blanks after it go.
    std::wstring kit = MakeKit(L"kit with blanks");
    const std::wstring launcher = kit + L"\\Stagehand.exe";
    const std::wstring withParameters = L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn ";
    const std::wstring withoutParameters = L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" ";
    // Two rows show the rule best. In "...Stagehand.exe"/v/qn the closing quote does not end the
    // name, so the switch belongs to the name and no parameter is left. In the unquoted path the
    // name ends at the first blank, so the rest of the path comes in as arguments, and still only
    // /qn reaches the command.
    struct Case {
        const char* what;
        std::wstring commandLine;
        std::wstring command;
    } cases[] = {
        {"quoted, with blanks", L"\"" + launcher + L"\" /v/qn", withParameters},
        {"quoted, several blanks and a tab", L"\"" + launcher + L"\"  \t /v/qn", withParameters},
        {"quoted, nothing after it", L"\"" + launcher + L"\"", withoutParameters},
        {"quoted, blanks after it only", L"\"" + launcher + L"\"   ", withoutParameters},
        {"quoted, a switch right after the quote", L"\"" + launcher + L"\"/v/qn", withoutParameters},
        {"unquoted, a tab after it", L"Stagehand.exe\t/x /v/qn", L"msiexec /X \"x64\\Orvane(R) Tavi.msi\" /qn "},
        {"unquoted, nothing after it", L"Stagehand.exe", withoutParameters},
        {"unquoted path with blanks", launcher + L" /v/qn", withParameters},
    };
    for (const Case& c : cases) {
        testenv::ChildOptions options;
        options.asDebuggee = true;
        // The program to start is given separately, so a bare "Stagehand.exe" in the command line
        // still runs this kit's launcher.
        options.commandLine = c.commandLine;
        options.timeoutMs = 180000;
        testenv::ChildResult run = testenv::RunChild(launcher, L"", options);
        ASSERT_TRUE(run.started) << c.what;
        EXPECT_EQ(run.exitCode, 0u) << c.what;
        EXPECT_EQ(CountSent(run.debugOutput, c.command), 1u) << c.what << " gave " << Show(run.debugOutput);
    }
}
