#include "CleanupTestSupport.h"

#include <algorithm>
#include <cwctype>

#include <gtest/gtest.h>

#include "LogFile.h"
#include "TestEnvironment.h"

namespace cleanuptest {

const wchar_t kProductsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products";
const wchar_t kAdvertisedKey[] = L"SOFTWARE\\Classes\\Installer\\Products";
const wchar_t kClassesUpgradeKey[] = L"SOFTWARE\\Classes\\Installer\\UpgradeCodes\\9E24B7C15A08D63F7C1E5D90A36B2F48";
const wchar_t kInstallerUpgradeKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes\\9E24B7C15A08D63F7C1E5D90A36B2F48";
const wchar_t kComponentsKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components";
const wchar_t kFeaturesKey[] = L"SOFTWARE\\Classes\\Installer\\Features";
const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kWow64UninstallKey[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

const wchar_t* const kAppExeLocations[4] = {
    L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe",
    L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe",
    L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Velloran\\TaviApp.exe",
    L"C:\\Program Files\\Orvane Corporation\\Orvane Velloran\\TaviApp.exe",
};

#define START_MENU L"C:\\Users\\All Users\\Microsoft\\Windows\\Start Menu\\Programs"
const wchar_t* const kProductFolders[22] = {
    L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi",
    L"C:\\Program Files\\Orvane Corporation\\Orvane Velloran",
    L"C:\\Program Files\\Common Files\\Orvane Corporation\\Pelmat",
    L"C:\\Program Files\\Common Files\\Orvane Corporation\\Verant Filters",
    L"C:\\Program Files\\Common Files\\Orvane Corporation\\TaviAgent",
    L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Tavi",
    L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Velloran",
    L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation\\Pelmat",
    L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation\\Verant Filters",
    L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation\\TaviAgent",
    L"C:\\Users\\Public\\Desktop\\Orvane(R) Tavi.lnk",
    START_MENU L"\\Orvane(R) Tavi.lnk",
    START_MENU L"\\Orvane Corporation\\Orvane(R) Tavi",
    L"C:\\Users\\Public\\Desktop\\Orvane(R) Velloran.lnk",
    START_MENU L"\\Orvane(R) Velloran.lnk",
    START_MENU L"\\Orvane Corporation\\Orvane(R) Velloran",
    L"C:\\Users\\Public\\Desktop\\Orvaner Velloran.lnk",
    L"C:\\Users\\Public\\Desktop\\Orvane\u00AE Velloran.lnk",
    START_MENU L"\\Orvaner Velloran.lnk",
    START_MENU L"\\Orvane\u00AE Velloran.lnk",
    START_MENU L"\\Orvane(R) Corporation\\Orvaner Velloran",
    START_MENU L"\\Orvane(R) Corporation\\Orvane\u00AE Velloran",
};

namespace {

// Folders the tests make around the product folders; Wine has no "C:\Users\All Users".
const wchar_t* const kTestMadeParents[] = {
    L"C:\\Program Files\\Orvane Corporation",
    L"C:\\Program Files\\Common Files\\Orvane Corporation",
    L"C:\\Program Files (x86)\\Orvane Corporation",
    L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation",
    L"C:\\Users\\All Users",
};

const char kHeaderRule[] = "=====================================================";

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::string MessageOf(const std::string& line) {
    size_t start = line.find(" : ");
    size_t end = line.rfind(" [L=");
    if (start == std::string::npos || end == std::string::npos || end < start + 3)
        return line;
    std::string text = line.substr(start + 3, end - start - 3);
    size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string ThreadTagOf(const std::string& line) {
    size_t start = line.find(",[t:");
    size_t end = line.find(']', start == std::string::npos ? 0 : start);
    if (start == std::string::npos || end == std::string::npos)
        return std::string();
    return line.substr(start, end - start + 1);
}

// Sweeper.<date>.<time>.txt files, oldest name first.
std::vector<std::wstring> LogFiles() {
    std::vector<std::wstring> names = testenv::ListFiles(testenv::LocalAppData(), L"Sweeper.*.txt");
    std::sort(names.begin(), names.end());
    std::vector<std::wstring> paths;
    for (const std::wstring& name : names)
        paths.push_back(testenv::LocalAppData() + L"\\" + name);
    return paths;
}

// The header names the program by the path it was started with; letter case may differ.
bool IsExecutableLineOf(const std::string& line, const std::wstring& program) {
    return Lower(testenv::Widen(MessageOf(line))) == Lower(L"Executable: " + program);
}

// The lines of the last header block naming the program, from that block on.
std::vector<std::string> LastRunLines(const std::wstring& program) {
    std::vector<std::string> found;
    for (const std::wstring& file : LogFiles()) {
        std::vector<std::string> lines = testenv::SplitLines(testenv::ReadFile(file));
        for (size_t i = 0; i < lines.size(); ++i)
            if (IsExecutableLineOf(lines[i], program))
                found.assign(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
    }
    return found;
}

HKEY OpenKey(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS)
        return nullptr;
    return handle;
}

class Key {
public:
    explicit Key(const std::wstring& path) : handle_(OpenKey(path)) {}
    ~Key() {
        if (handle_)
            RegCloseKey(handle_);
    }
    HKEY Get() const { return handle_; }

private:
    Key(const Key&);
    Key& operator=(const Key&);
    HKEY handle_;
};

} // namespace

std::string N(const std::wstring& text) { return testenv::Narrow(text); }

std::vector<std::string> MessagesOf(const std::string& logText) {
    std::vector<std::string> messages;
    for (const std::string& line : testenv::SplitLines(logText))
        messages.push_back(MessageOf(line));
    return messages;
}

// The test process's own log file, once it is known.
static std::wstring& OwnLogPath() {
    static std::wstring file;
    return file;
}

// The process's logger opens its file at its first use; the file is the newest whose header
// names this process.
static std::wstring OwnLogFile() {
    std::wstring& file = OwnLogPath();
    if (!file.empty())
        return file;
    CLOGFile::Get(L"TaviLog");
    char processLine[64];
    sprintf_s(processLine, "ProcessID: 0x%x [", static_cast<unsigned int>(GetCurrentProcessId()));
    for (const std::wstring& candidate : LogFiles())
        if (testenv::ReadFile(candidate).find(processLine) != std::string::npos)
            file = candidate;
    EXPECT_FALSE(file.empty()) << "the test's own log file was not found";
    return file;
}

namespace {

// When the tests are done, the logger closes the test process's own log file, which then goes.
class OwnLogRemoval : public ::testing::Environment {
public:
    void TearDown() override {
        if (OwnLogPath().empty())
            return;
        CLOGFile::Destroy();
        DeleteFileW(OwnLogPath().c_str());
    }
};

::testing::Environment* const kOwnLogRemoval = ::testing::AddGlobalTestEnvironment(new OwnLogRemoval);

} // namespace

OwnLog::OwnLog() : file_(OwnLogFile()), start_(testenv::ReadFile(file_).size()) {}

std::vector<std::string> OwnLog::Messages() const {
    std::string text = testenv::ReadFile(file_);
    return MessagesOf(text.size() > start_ ? text.substr(start_) : std::string());
}

void RemoveRunLogs(const std::wstring& program) {
    for (const std::wstring& file : LogFiles()) {
        for (const std::string& line : testenv::SplitLines(testenv::ReadFile(file))) {
            if (IsExecutableLineOf(line, program)) {
                DeleteFileW(file.c_str());
                break;
            }
        }
    }
}

std::vector<std::string> LastRunMessages(const std::wstring& program) {
    std::vector<std::string> lines = LastRunLines(program);
    std::vector<std::string> messages;
    if (lines.empty())
        return messages;
    std::string thread = ThreadTagOf(lines[0]);
    // Skip the rest of the header block: up to and including its closing rule.
    size_t i = 1;
    while (i < lines.size() && MessageOf(lines[i]) != kHeaderRule)
        ++i;
    for (++i; i < lines.size(); ++i)
        if (ThreadTagOf(lines[i]) == thread)
            messages.push_back(MessageOf(lines[i]));
    return messages;
}

std::string LastRunBuildVersion(const std::wstring& program) {
    const std::string prefix = "Tavi Build Version # ";
    for (const std::string& line : LastRunLines(program)) {
        std::string message = MessageOf(line);
        if (message.compare(0, prefix.size(), prefix) == 0)
            return message.substr(prefix.size());
    }
    return std::string();
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) { return IndexOf(lines, line) >= 0; }

int IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line)
            return static_cast<int>(i);
    return -1;
}

void SetValue(const std::wstring& key, const std::wstring& name, DWORD type, const void* data, DWORD size) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                              nullptr),
              ERROR_SUCCESS)
        << N(key);
    EXPECT_EQ(RegSetValueExW(handle, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS)
        << N(key) << "\\" << N(name);
    RegCloseKey(handle);
}

void SetString(const std::wstring& key, const std::wstring& name, const std::wstring& value) {
    SetValue(key, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void MakeKey(const std::wstring& key) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                              nullptr),
              ERROR_SUCCESS)
        << N(key);
    RegCloseKey(handle);
}

bool KeyExists(const std::wstring& key) { return Key(key).Get() != nullptr; }

bool ValueExists(const std::wstring& key, const std::wstring& name) {
    Key handle(key);
    return handle.Get() && RegQueryValueExW(handle.Get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
                               ERROR_SUCCESS;
}

void DeleteKey(const std::wstring& key) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
}

int SubKeyCount(const std::wstring& key) {
    Key handle(key);
    DWORD count = 0;
    if (!handle.Get() || RegQueryInfoKeyW(handle.Get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return -1;
    return static_cast<int>(count);
}

int ValueCount(const std::wstring& key) {
    Key handle(key);
    DWORD count = 0;
    if (!handle.Get() || RegQueryInfoKeyW(handle.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                          nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return -1;
    return static_cast<int>(count);
}

// {AABBCCDD-EEFF-GGHH-IIJJ-KKLLMMNNOOPP}: the first three groups reversed, then each byte of the
// last two groups with its two digits swapped.
std::wstring Packed(const std::wstring& guid) {
    std::wstring digits;
    for (wchar_t c : guid)
        if (c != L'{' && c != L'}' && c != L'-')
            digits.push_back(c);
    if (digits.size() != 32)
        return std::wstring();
    std::wstring packed;
    packed += std::wstring(digits.rbegin() + 24, digits.rend());
    packed += std::wstring(digits.rbegin() + 20, digits.rbegin() + 24);
    packed += std::wstring(digits.rbegin() + 16, digits.rbegin() + 20);
    for (size_t i = 16; i < 32; i += 2) {
        packed.push_back(digits[i + 1]);
        packed.push_back(digits[i]);
    }
    return packed;
}

namespace {

struct Place {
    const char* name;
    bool upgradeCodeOnly;
};
const Place kPlaces[] = {
    {"InstallProperties", false}, {"Products", false}, {"ClassesUpgradeCode", true}, {"InstallerUpgradeCode", true},
    {"Component", false},         {"Feature", false},  {"Uninstall", false},
};

std::wstring ComponentKeyOf(const Registration& registration) {
    return std::wstring(kComponentsKey) + L"\\" + Packed(registration.componentCode);
}

bool IsThere(const Registration& registration, const std::string& place) {
    std::wstring code = Packed(registration.productCode);
    if (place == "InstallProperties")
        return KeyExists(std::wstring(kProductsKey) + L"\\" + code + L"\\InstallProperties");
    if (place == "Products")
        return KeyExists(std::wstring(kAdvertisedKey) + L"\\" + code);
    if (place == "ClassesUpgradeCode")
        return ValueExists(kClassesUpgradeKey, code);
    if (place == "InstallerUpgradeCode")
        return ValueExists(kInstallerUpgradeKey, code);
    if (place == "Component")
        return ValueExists(ComponentKeyOf(registration), code);
    if (place == "Feature")
        return KeyExists(std::wstring(kFeaturesKey) + L"\\" + code);
    return KeyExists(std::wstring(kUninstallKey) + L"\\" + registration.productCode);
}

} // namespace

void Register(const Registration& registration) {
    std::wstring code = Packed(registration.productCode);
    std::wstring properties = std::wstring(kProductsKey) + L"\\" + code + L"\\InstallProperties";
    std::wstring uninstall = std::wstring(kUninstallKey) + L"\\" + registration.productCode;
    SetString(properties, L"DisplayName", registration.name);
    SetString(uninstall, L"DisplayName", registration.name);
    if (registration.version) {
        SetString(properties, L"DisplayVersion", registration.version);
        SetString(uninstall, L"DisplayVersion", registration.version);
    }
    SetString(std::wstring(kAdvertisedKey) + L"\\" + code, L"ProductName", registration.name);
    if (registration.underProductUpgradeCode) {
        SetString(kClassesUpgradeKey, code, L"");
        SetString(kInstallerUpgradeKey, code, L"");
    }
    SetString(ComponentKeyOf(registration), code, L"C:\\Program Files\\Orvane Corporation\\TaviApp.exe");
    SetString(std::wstring(kFeaturesKey) + L"\\" + code, L"Complete", L"");
}

void Unregister(const Registration& registration) {
    std::wstring code = Packed(registration.productCode);
    DeleteKey(std::wstring(kProductsKey) + L"\\" + code);
    DeleteKey(std::wstring(kAdvertisedKey) + L"\\" + code);
    DeleteKey(std::wstring(kFeaturesKey) + L"\\" + code);
    DeleteKey(std::wstring(kUninstallKey) + L"\\" + registration.productCode);
    DeleteKey(ComponentKeyOf(registration));
    for (const wchar_t* key : {kClassesUpgradeKey, kInstallerUpgradeKey}) {
        HKEY handle = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &handle) == ERROR_SUCCESS) {
            RegDeleteValueW(handle, code.c_str());
            RegCloseKey(handle);
        }
    }
}

std::vector<std::string> PlacesOf(const Registration& registration) {
    std::vector<std::string> places;
    for (const Place& place : kPlaces)
        if (IsThere(registration, place.name))
            places.push_back(place.name);
    return places;
}

std::vector<std::string> AllPlacesOf(const Registration& registration) {
    std::vector<std::string> places;
    for (const Place& place : kPlaces)
        if (!place.upgradeCodeOnly || registration.underProductUpgradeCode)
            places.push_back(place.name);
    return places;
}

void RemoveAllProductFolders() {
    for (const wchar_t* entry : kProductFolders)
        testenv::RemoveTree(entry);
    for (const wchar_t* parent : kTestMadeParents) {
        DWORD attributes = GetFileAttributesW(parent);
        // On Windows "All Users" is a link to the machine's data folder: never touch that.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            testenv::RemoveTree(parent);
    }
}

void PlaceApp(int location, const std::wstring& fixtureFolder) {
    testenv::CopyFileTo(testenv::FixturePath(L"apps\\" + fixtureFolder + L"\\TaviApp.exe"),
                        kAppExeLocations[location - 1]);
}

} // namespace cleanuptest
