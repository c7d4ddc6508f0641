/*
 * Gives the clean-up tests their log readings and their registry entries. Log files are found by
 * one name pattern; the test's own file is read from a remembered position, while a started
 * program's run is found by the header line that names its path. For the registry, a made-up
 * product is written to a fixed set of places, and the same table of places then tells which
 * entries exist and which a complete registration would have.
 */
#include "CleanupTestSupport.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "InstallerKeys.h"
#include "LogFile.h"
#include "LogHeader.h"
#include "LogLines.h"
#include "PackedGuid.h"
#include "ProductPlaces.h"
#include "Registry.h"
#include "TestEnvironment.h"

namespace cleanuptest {

namespace {

const wchar_t kCleanupLogs[] = L"Sweeper.*.txt";
const wchar_t kOwnLoggerName[] = L"TaviLog";
const wchar_t kRegisteredApp[] = L"C:\\Program Files\\Orvane Corporation\\TaviApp.exe";

// The header names the program by the path it was started with; letter case may differ.
bool IsExecutableLineOf(const std::string& message, const std::wstring& program) {
    // Compares the whole message, so a longer path that merely begins with the program's path does
    // not match.
    return testenv::Lower(testenv::Widen(message)) ==
           testenv::Lower(testenv::Widen(testenv::kExecutablePrefix) + program);
}

bool NamesProgram(const std::vector<std::string>& lines, const std::wstring& program) {
    for (const std::string& message : testenv::MessagesOf(lines))
        if (IsExecutableLineOf(message, program))
            return true;
    return false;
}

// The lines of the last header block naming the program, from its "Executable" line on.
std::vector<std::string> LastRunLines(const std::wstring& program) {
    std::vector<std::string> found;
    for (const std::wstring& file : testenv::Logs(kCleanupLogs)) {
        std::vector<std::string> lines = testenv::ReadLines(file);
        std::vector<std::string> messages = testenv::MessagesOf(lines);
        // An index into `messages` is used on `lines`, so this relies on MessagesOf giving one
        // message per line in the same order. Each match replaces the one before, which leaves the
        // last block of the last file that has one, up to that file's end.
        for (size_t i = 0; i < messages.size(); ++i)
            if (IsExecutableLineOf(messages[i], program))
                found.assign(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
    }
    return found;
}

// The test process's own log file, once it is known.
std::wstring& OwnLogPath() {
    static std::wstring file;
    return file;
}

// The process's logger opens its file at its first use; the file is the newest whose header
// names this process.
std::wstring OwnLogFile() {
    // A reference to the stored path, so the assignment below is kept for later calls. While no
    // file has been found it stays empty, and the next call searches again.
    std::wstring& file = OwnLogPath();
    if (!file.empty())
        return file;
    CLOGFile::Get(kOwnLoggerName);
    char processLine[64];
    // The bracket ends the number: without it, process 0x12 would also match a header with 0x123.
    sprintf_s(processLine, "ProcessID: 0x%x [", static_cast<unsigned int>(GetCurrentProcessId()));
    // Goes on after a match, since Windows reuses process ids and an older log may carry the same
    // one; the last match in the order of Logs wins.
    for (const std::wstring& candidate : testenv::Logs(kCleanupLogs))
        if (testenv::ReadFile(candidate).find(processLine) != std::string::npos)
            file = candidate;
    EXPECT_FALSE(file.empty()) << "the test's own log file was not found";
    return file;
}

// When the tests are done, the logger closes the test process's own log file, which then goes.
class OwnLogRemoval : public ::testing::Environment {
public:
    // Asks OwnLogPath, not OwnLogFile, which would open a log merely to delete it when no test had
    // used one.
    void TearDown() override {
        if (OwnLogPath().empty())
            return;
        CLOGFile::Destroy();
        DeleteFileW(OwnLogPath().c_str());
    }
};

::testing::Environment* const kOwnLogRemoval = ::testing::AddGlobalTestEnvironment(new OwnLogRemoval);

} // namespace

std::string N(const std::wstring& text) { return testenv::Narrow(text); }

// The size at this moment is the starting point, so lines logged earlier are left out. `file_`
// must be declared before `start_`, because members are initialised in the order of their
// declaration and the size is taken from `file_`.
OwnLog::OwnLog() : file_(OwnLogFile()), start_(testenv::FileSize(file_)) {}

// Reads from the same start at each call, so a later call returns the earlier messages again along
// with the new ones.
std::vector<std::string> OwnLog::Messages() const {
    return testenv::MessagesOf(testenv::SplitLines(testenv::ReadFileFrom(file_, start_)));
}

// A file goes whole as soon as one of its headers names the program, together with any other runs
// logged in it.
void RemoveRunLogs(const std::wstring& program) {
    for (const std::wstring& file : testenv::Logs(kCleanupLogs))
        if (NamesProgram(testenv::ReadLines(file), program))
            DeleteFileW(file.c_str());
}

std::vector<std::string> LastRunMessages(const std::wstring& program) {
    std::vector<std::string> lines = LastRunLines(program);
    std::vector<std::string> messages;
    if (lines.empty())
        return messages;
    // The first line is the "Executable" line; its thread id selects the lines kept, which leaves
    // out what other threads wrote in between.
    unsigned long thread = testenv::ParseTagged(lines[0]).threadId;
    // Skip the rest of the header block: up to and including its closing rule.
    size_t i = 1;
    while (i < lines.size() && testenv::ParseTagged(lines[i]).Message() != testenv::kHeaderRule)
        ++i;
    // The first step passes the closing rule itself. If no rule was found, `i` is already at the
    // end and the result is empty.
    for (++i; i < lines.size(); ++i) {
        testenv::TaggedLine line = testenv::ParseTagged(lines[i]);
        if (line.valid && line.threadId == thread)
            messages.push_back(line.Message());
    }
    return messages;
}

// Works on LastRunLines because LastRunMessages drops the header block, which is to be searched
// too.
std::string LastRunBuildVersion(const std::wstring& program) {
    return testenv::BuildVersionIn(testenv::MessagesOf(LastRunLines(program)));
}

// Gives the first match, or -1 when the line is absent.
int IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    auto found = std::find(lines.begin(), lines.end(), line);
    return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
}

namespace {

struct Place {
    const char* name;
    // True for a place that is written only when the registration has `underProductUpgradeCode`
    // set.
    bool upgradeCodeOnly;
};
// PlacesOf and AllPlacesOf both follow this order, so their results can be compared directly. Each
// name except "Uninstall" needs its own branch in IsThere, where a name without one is looked up
// as the uninstall key.
const Place kPlaces[] = {
    {"InstallProperties", false}, {"Products", false}, {"ClassesUpgradeCode", true}, {"InstallerUpgradeCode", true},
    {"Component", false},         {"Feature", false},  {"Uninstall", false},
};

std::wstring Under(const wchar_t* key, const std::wstring& name) { return std::wstring(key) + L"\\" + name; }

// The key belongs to the component; a product appears in it as a value named by its packed code.
std::wstring ComponentKeyOf(const Registration& registration) {
    return Under(testenv::kComponentsKey, testenv::Packed(registration.componentCode));
}

bool IsThere(const Registration& registration, const std::string& place) {
    // The packed form is used everywhere but under the uninstall key, which takes the product code
    // as it stands.
    std::wstring code = testenv::Packed(registration.productCode);
    if (place == "InstallProperties")
        return testenv::KeyExists(Under(testenv::kProductsKey, code) + L"\\InstallProperties");
    if (place == "Products")
        return testenv::KeyExists(Under(testenv::kAdvertisedKey, code));
    if (place == "ClassesUpgradeCode")
        return testenv::ValueExists(testenv::kClassesUpgradeKey, code);
    if (place == "InstallerUpgradeCode")
        return testenv::ValueExists(testenv::kInstallerUpgradeKey, code);
    if (place == "Component")
        return testenv::ValueExists(ComponentKeyOf(registration), code);
    if (place == "Feature")
        return testenv::KeyExists(Under(testenv::kFeaturesKey, code));
    return testenv::KeyExists(Under(testenv::kUninstallKey, registration.productCode));
}

} // namespace

void Register(const Registration& registration) {
    std::wstring code = testenv::Packed(registration.productCode);
    std::wstring properties = Under(testenv::kProductsKey, code) + L"\\InstallProperties";
    std::wstring uninstall = Under(testenv::kUninstallKey, registration.productCode);
    testenv::SetString(properties, L"DisplayName", registration.name);
    testenv::SetString(uninstall, L"DisplayName", registration.name);
    // Without a version no DisplayVersion is written, but one left by an earlier registration of
    // the same code is not removed either.
    if (registration.version) {
        testenv::SetString(properties, L"DisplayVersion", registration.version);
        testenv::SetString(uninstall, L"DisplayVersion", registration.version);
    }
    testenv::SetString(Under(testenv::kAdvertisedKey, code), L"ProductName", registration.name);
    if (registration.underProductUpgradeCode) {
        testenv::SetString(testenv::kClassesUpgradeKey, code, L"");
        testenv::SetString(testenv::kInstallerUpgradeKey, code, L"");
    }
    testenv::SetString(ComponentKeyOf(registration), code, kRegisteredApp);
    testenv::SetString(Under(testenv::kFeaturesKey, code), L"Complete", L"");
}

// Ignores `underProductUpgradeCode` and tries every place. The upgrade keys lose only this
// product's value, whereas the component key is deleted as a key, so registrations that share a
// component code lose it together.
void Unregister(const Registration& registration) {
    std::wstring code = testenv::Packed(registration.productCode);
    testenv::DeleteKey(Under(testenv::kProductsKey, code));
    testenv::DeleteKey(Under(testenv::kAdvertisedKey, code));
    testenv::DeleteKey(Under(testenv::kFeaturesKey, code));
    testenv::DeleteKey(Under(testenv::kUninstallKey, registration.productCode));
    testenv::DeleteKey(ComponentKeyOf(registration));
    testenv::DeleteValue(testenv::kClassesUpgradeKey, code);
    testenv::DeleteValue(testenv::kInstallerUpgradeKey, code);
}

std::vector<std::string> PlacesOf(const Registration& registration) {
    std::vector<std::string> places;
    for (const Place& place : kPlaces)
        if (IsThere(registration, place.name))
            places.push_back(place.name);
    return places;
}

// What a complete registration should show: five places without `underProductUpgradeCode`, seven
// with it. Nothing is read from the registry here.
std::vector<std::string> AllPlacesOf(const Registration& registration) {
    std::vector<std::string> places;
    for (const Place& place : kPlaces)
        if (!place.upgradeCodeOnly || registration.underProductUpgradeCode)
            places.push_back(place.name);
    return places;
}

// `location` counts from 1, so 1 takes element 0 of the table; it is not checked, and the caller
// must keep it within the table.
void PlaceApp(int location, const std::wstring& fixtureFolder) {
    testenv::CopyFileTo(testenv::FixturePath(L"apps\\" + fixtureFolder + L"\\TaviApp.exe"),
                        testenv::kAppExeLocations[location - 1]);
}

} // namespace cleanuptest
