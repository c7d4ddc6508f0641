#include "InstallerCommand.h"

#include <gtest/gtest.h>

#include <string>

// The architecture comes from the system when no "/APP32" or "/APP64" is given; Wine's WMI
// reports a 64-bit system.

namespace {

// Makes text printable for failure messages only: each character outside ASCII becomes a question
// mark, so two different texts can look alike here. The comparisons use the wide text itself.
std::string Show(const qor::String& s) {
    std::string bytes;
    for (const wchar_t* p = s.Text(); p && *p; ++p)
        bytes.push_back(*p < 128 ? static_cast<char>(*p) : '?');
    return bytes;
}

} // namespace

// The rows fix the reading rules. A switch counts by how its word begins, so "/x86" means
// uninstall and leaves the folder at x64. "/APP" must be in capitals, while "/s", "/x" and "/v"
// work in either case. The later of "/APP32" and "/APP64" picks the folder, and a word such as
// "/norestart" is passed over.
TEST(InstallerCommand, CommandLinesTable) {
    struct Case {
        const wchar_t* commandLine;
        // The whole set is compared, so a switch too many fails the case as surely as a missing
        // one.
        int switches;
        // The trailing blank is part of the expected text. Each "/v" value is added with a blank
        // after it, in the order given: "/v/qn" and "/v\"ALLUSERS=1\"" end the command with "/qn
        // ALLUSERS=1 ".
        const wchar_t* command;
    } cases[] = {
        {L"/APP /v/qn", kSwitchAPP, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn "},
        {L"/APP32 /x /v\"/qn REBOOT=ReallySuppress\"", kSwitchAPP | kSwitchX,
         L"msiexec /X \"x86\\Orvane(R) Tavi.msi\" /qn REBOOT=ReallySuppress "},
        {L"/APP /v/qn /v\"ALLUSERS=1\"", kSwitchAPP, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn ALLUSERS=1 "},
        {L"/s /v/qn", kSwitchS, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn "},
        {L"", 0, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {nullptr, 0, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/APP64 /APP32", kSwitchAPP, L"msiexec /I \"x86\\Orvane(R) Tavi.msi\" "},
        {L"/APP32 /APP64", kSwitchAPP, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/app", 0, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/S /X /V/qn", kSwitchS | kSwitchX, L"msiexec /X \"x64\\Orvane(R) Tavi.msi\" /qn "},
        {L"/x86", kSwitchX, L"msiexec /X \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/silent", kSwitchS, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/APPLY", kSwitchAPP, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/vFOO", 0, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" FOO "},
        {L"/norestart /APP", kSwitchAPP, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/v\" /qn\"", 0, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/v\"/qn ALLUSERS=1", 0, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/V\"/qn\"", 0, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn "},
        {L"  /APP   /v/qn  ", kSwitchAPP, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn "},
        {L"/?", kSwitchHelp, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/APP /?", kSwitchAPP | kSwitchHelp, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/FW /APP", kSwitchFW | kSwitchAPP, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/FW /x", kSwitchFW | kSwitchX, L"msiexec /X \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/v\"a b\" /s", kSwitchS, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" a b "},
        // The quoted value ends with the first word that ends with a quote.
        {L"/v\"/qn \"x\" y\"", 0, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn \"x "},
        // Tabs belong to the token: "/s\t/APP" is one token beginning with "/s".
        {L"/s\t/APP", kSwitchS, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"   ", 0, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"\"", 0, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/v\"", 0, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/v\"\"", 0, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/v", 0, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/vTARGETDIR=\u00e9\u00ff /APP", kSwitchAPP, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" TARGETDIR=\u00e9\u00ff "},
    };
    for (const Case& c : cases) {
        qor::String command;
        int switches = BuildInstallerCommand(c.commandLine, command, L"Orvane(R) Tavi.msi");
        const std::string line = c.commandLine ? Show(qor::String(c.commandLine)) : "<null>";
        EXPECT_EQ(switches, c.switches) << "command line: " << line;
        EXPECT_EQ(command.Compare(c.command), 0) << "command line: " << line << "\n  built: " << Show(command);
    }
}

// The length runs up to and including the first quote that has a blank or the end of the text
// after it. In the first case that is the quote after b, 7 characters in. In the second the
// opening quote itself has a blank after it, so the token ends at 3 and its value is empty. With
// no such quote the whole text counts, 17 characters in the third case.
TEST(InstallerCommand, QuotedTokenLengthTable) {
    struct Case {
        const wchar_t* text;
        int length;
    } cases[] = {
        {L"/v\"a b\" /s", 7},
        {L"/v\" /qn\"", 3},
        {L"/v\"/qn ALLUSERS=1", 17},
        {L"/v\"/qn\"", 7},
        {L"/v\"a  b\"", 8},
        {L"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuotedTokenLength(c.text), c.length) << Show(qor::String(c.text));
}

// The value is what follows "/v", without its outer quotes. A quote inside stays, so "/v\"a\"b\""
// gives a"b, but an opening quote without a closing one gives an empty value, not the rest of the
// text. That is why the unclosed "/v\"/qn ALLUSERS=1" adds nothing to the command in the first
// table.
TEST(InstallerCommand, UnquoteParameterTable) {
    struct Case {
        const wchar_t* token;
        const wchar_t* parameter;
    } cases[] = {
        {L"/v/qn", L"/qn"},
        {L"/v\"/qn ALLUSERS=1\"", L"/qn ALLUSERS=1"},
        {L"/V\"/qn\"", L"/qn"},
        {L"/v\"/qn", L""},
        {L"/v\"", L""},
        {L"/v", L""},
        {L"/v\"a\"b\"", L"a\"b"},
    };
    for (const Case& c : cases) {
        qor::String token(c.token);
        // The token is changed in place, so the failure message takes the input from the case
        // again.
        UnquoteParameter(token);
        EXPECT_EQ(token.Compare(c.parameter), 0) << Show(qor::String(c.token)) << " gave " << Show(token);
    }
}

// These inputs have no exact expected command. What must hold for each is that the call returns,
// that the command still begins with msiexec and that it stays within the length limit.
TEST(InstallerCommand, HostileCommandLinesDoNotCrash) {
    std::wstring longLine;
    // Each value has at least 20 characters, so 400 of them come to more than 8,000, far past the
    // limit checked below.
    for (int i = 0; i < 400; ++i)
        longLine += L"/v\"PROPERTY" + std::to_wstring(i) + L"=some value\" ";
    std::wstring blanks(5000, L' ');
    std::wstring quotes(3000, L'"');
    std::wstring tabs = L"/APP\t\t\t/v/qn\t";
    // The quote never closes, so everything after "/APP " is a single token of 4,003 characters.
    std::wstring unclosed = L"/APP /v\"" + std::wstring(4000, L'x');
    std::wstring highBytes;
    // Covers each character from 128 to 255, placed ahead of ordinary switches.
    for (int b = 128; b < 256; ++b)
        highBytes.push_back(static_cast<wchar_t>(b));
    highBytes += L" /APP /v/qn";
    const std::wstring inputs[] = {longLine, blanks, quotes, tabs, unclosed, highBytes, L"/v\"\" \"\" \" \""};
    for (const std::wstring& input : inputs) {
        qor::String command;
        BuildInstallerCommand(input.c_str(), command, L"Orvane(R) Tavi.msi");
        // Position 0 means that nothing stands before the program's name, even when the input is
        // blanks or quotes alone.
        EXPECT_EQ(command.Find(L"msiexec ", 0), 0);
        // The Windows formatter cuts its result at 1,024 characters, terminator included.
        EXPECT_LE(command.Length(), 1023);
    }
}

// "/preview" is a word of its own: it takes nothing from another switch nor from a "/v" value,
// and the command it comes with is the one the same line without it builds. LauncherSwitches,
// which the entry asks before anything runs, reads the line the same way.
TEST(InstallerCommand, PreviewSwitchTable) {
    // Unlike "/APP", this switch is recognised in any case, as "/PREVIEW" and "/Preview" show. It
    // leaves no trace in the command: only the returned switches tell the caller of it. In
    // "/APP/preview" there is one word, which begins with "/APP", so that switch alone is set.
    struct Case {
        const wchar_t* commandLine;
        int switches;
        const wchar_t* command;
    } cases[] = {
        {L"/APP /preview /v/qn", kSwitchAPP | kSwitchPreview, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn "},
        {L"/preview /APP32 /x /v\"/qn REBOOT=ReallySuppress\"", kSwitchAPP | kSwitchX | kSwitchPreview,
         L"msiexec /X \"x86\\Orvane(R) Tavi.msi\" /qn REBOOT=ReallySuppress "},
        {L"/FW /x /PREVIEW", kSwitchFW | kSwitchX | kSwitchPreview, L"msiexec /X \"x64\\Orvane(R) Tavi.msi\" "},
        {L"/Preview", kSwitchPreview, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        // Recognised by its beginning, as every switch is.
        {L"/previews /APP", kSwitchAPP | kSwitchPreview, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        // Inside a "/v" value it is the installer's text, no preview.
        {L"/APP /v/preview", kSwitchAPP, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /preview "},
        {L"/APP /v\"/qn /preview\"", kSwitchAPP, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn /preview "},
        // Shorter words and glued switches are no preview.
        {L"/APP /p /prev /v/qn", kSwitchAPP, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" /qn "},
        {L"/APP/preview", kSwitchAPP, L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" "},
        // Every other switch keeps its meaning beside it.
        {L"/preview /s /? /FW /APP64 /vA=1", kSwitchPreview | kSwitchS | kSwitchHelp | kSwitchFW | kSwitchAPP,
         L"msiexec /I \"x64\\Orvane(R) Tavi.msi\" A=1 "},
    };
    for (const Case& c : cases) {
        qor::String command;
        int switches = BuildInstallerCommand(c.commandLine, command, L"Orvane(R) Tavi.msi");
        const std::string line = Show(qor::String(c.commandLine));
        EXPECT_EQ(switches, c.switches) << "command line: " << line;
        // Both functions are held to one expected value, so a change to how one of them reads the
        // line fails here unless the other follows.
        EXPECT_EQ(LauncherSwitches(c.commandLine), c.switches) << "command line: " << line;
        EXPECT_EQ(command.Compare(c.command), 0) << "command line: " << line << "\n  built: " << Show(command);
    }
}

// The installer's own verbose log is asked for beside the unified log, unless the deployer's "/v"
// parameters hold a logging option of the installer; then the deployer's path is the one to read.
TEST(InstallerCommand, InstallerLogOptionTable) {
    const wchar_t unified[] = L"C:\\users\\u\\AppData\\Local\\TaviSetupLog.20270103.091502.txt";
    const wchar_t added[] = L" /l*v \"C:\\users\\u\\AppData\\Local\\TaviSetupLog.20270103.091502.msi.log\"";
    const wchar_t ours[] = L"C:\\users\\u\\AppData\\Local\\TaviSetupLog.20270103.091502.msi.log";
    struct Case {
        const wchar_t* commandLine;
        const wchar_t* unifiedLog;
        bool optionAdded;
        const wchar_t* installerLog;  // null: ours
    } cases[] = {
        {L"/APP /v/qn", unified, true, nullptr},
        {L"/APP /x /v/qn", unified, true, nullptr},
        {L"/APP32 /v/qn", unified, true, nullptr},
        {L"/APP64", unified, true, nullptr},
        {L"", unified, true, nullptr},
        // A logging option of the deployer's, in any case and form: nothing added, its path read.
        {L"/APP /v\"/qn /l*v C:\\logs\\x.log\"", unified, false, L"C:\\logs\\x.log"},
        {L"/APP /v/qn /v/L*V /vC:\\x.log", unified, false, L"C:\\x.log"},
        {L"/APP /v\"/qn -l*v x.log\"", unified, false, L"x.log"},
        {L"/APP /v\"/log \"C:\\my logs\\x.log\"\"", unified, false, L"C:\\my logs\\x.log"},
        {L"/APP /v\"/Li C:\\x.log /qn\"", unified, false, L"C:\\x.log"},
        {L"/APP /v\"/qn /l*v\"", unified, false, L""},  // an option without a path
        // "/l" outside the "/v" parameters, or not at a word's start, is no logging option.
        {L"/APP /l*v C:\\x.log /v/qn", unified, true, nullptr},
        {L"/APP /v\"/qn NOTE=/lx\"", unified, true, nullptr},
        {L"/APP /v\"/qn DIR=\"C:\\a /l b\"\"", unified, true, nullptr},
        // No unified log: nothing added, nothing to read.
        {L"/APP /v/qn", L"", false, L""},
        {L"/APP /v/qn", nullptr, false, L""},
    };
    for (const Case& c : cases) {
        qor::String built;
        BuildInstallerCommand(c.commandLine, built, L"Orvane(R) Tavi.msi");
        qor::String command(built);
        qor::String log = AddInstallerLogOption(c.commandLine, c.unifiedLog, command);
        const std::string line = Show(qor::String(c.commandLine));
        qor::String expected = c.optionAdded ? built + added : built;
        EXPECT_EQ(command.Compare(expected.Text()), 0) << line << "\n  gave: " << Show(command);
        EXPECT_EQ(log.Compare(c.installerLog ? c.installerLog : ours), 0) << line << "\n  log: " << Show(log);
    }
}

TEST(InstallerCommand, InstallerLogPathTable) {
    struct Case {
        const wchar_t* unifiedLog;
        const wchar_t* installerLog;
    } cases[] = {
        {L"C:\\L\\TaviSetupLog.20270103.091502.txt", L"C:\\L\\TaviSetupLog.20270103.091502.msi.log"},
        {L"C:\\L\\TaviSetupLog.20270103.091502.2.txt", L"C:\\L\\TaviSetupLog.20270103.091502.2.msi.log"},
        {L"C:\\kit\\Stagehand_log00.TXT", L"C:\\kit\\Stagehand_log00.msi.log"},
        {L"C:\\L\\x.txt.log", L"C:\\L\\x.txt.log.msi.log"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstallerLogPathFor(c.unifiedLog).Compare(c.installerLog), 0) << Show(qor::String(c.unifiedLog));
}
