#include "ShippedKit.h"

#include <gtest/gtest.h>

#include "TestEnvironment.h"

namespace shippedkit {

namespace {

const wchar_t kPackageName[] = L"Orvane(R) Tavi.msi";
// 32-bit programs run under an emulator here and start slowly; a launcher run starts four of them.
const DWORD kRunTimeoutMs = 600000;

std::wstring Under(const wchar_t* variable, const std::wstring& name) {
    std::wstring base = testenv::Env(variable);
    if (base.empty())
        ADD_FAILURE() << "environment variable not set: " << testenv::Narrow(variable);
    return base + L"\\" + name;
}

std::wstring PackagePath(Package package) {
    switch (package) {
    case Package::DemoX64: return Under(L"KIT_X64_DEMO_DIR", L"OrvaneTavi.msi");
    case Package::CurrentX86: return Under(L"KIT_WOW64_FIXTURE_DIR", L"TaviX86.msi");
    case Package::OlderX86: return Under(L"KIT_WOW64_FIXTURE_DIR", L"VelloranX86.msi");
    case Package::FailingX86: return Under(L"KIT_WOW64_FIXTURE_DIR", L"FailingX86.msi");
    }
    return std::wstring();
}

// Opens a key for reading; the caller closes it.
HKEY OpenForReading(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

} // namespace

std::wstring MakeKit(const std::wstring& folder) {
    std::wstring kit = testenv::TempDir() + L"\\" + folder;
    testenv::MakeDirs(kit);
    const wchar_t* programs[] = {L"Stagehand.exe", L"Quillmark.dll", L"Sweeper32.exe", L"Sweeper64.exe"};
    for (const wchar_t* program : programs)
        testenv::CopyFileTo(Under(L"KIT_SHIPPED_DIR", program), kit + L"\\" + program);
    return kit;
}

void PutPackage(const std::wstring& kit, const wchar_t* architecture, Package package) {
    testenv::CopyFileTo(PackagePath(package), kit + L"\\" + architecture + L"\\" + kPackageName);
}

void PutRuntimePackages(const std::wstring& kit) {
    testenv::CopyFileTo(Under(L"KIT_X86_EXTRAS_DIR", L"vcredist_x86.exe"), kit + L"\\vcredist_x86.exe");
    testenv::CopyFileTo(Under(L"KIT_X64_DEMO_DIR", L"setup-extras\\vcredist_x64.exe"), kit + L"\\vcredist_x64.exe");
}

std::string RuntimePackageRecord(const std::wstring& kit, const wchar_t* name) {
    return testenv::ReadFile(kit + L"\\" + name + L".log");
}

testenv::ChildResult RunProgram(const std::wstring& path, const std::wstring& arguments) {
    testenv::ChildOptions options;
    options.asDebuggee = true;
    options.timeoutMs = kRunTimeoutMs;
    return testenv::RunChild(path, arguments, options);
}

DWORD RunMsiexec(const std::wstring& arguments) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    testenv::ChildOptions options;
    options.timeoutMs = kRunTimeoutMs;
    testenv::ChildResult result = testenv::RunChild(std::wstring(system) + L"\\msiexec.exe", arguments, options);
    return result.started ? result.exitCode : 0xFFFFFFFF;
}

DWORD Install(Package package) { return RunMsiexec(L"/I \"" + PackagePath(package) + L"\" /qn"); }

void Uninstall(const wchar_t* productCode) { RunMsiexec(std::wstring(L"/X ") + productCode + L" /qn"); }

std::vector<std::wstring> Logs(const wchar_t* pattern) {
    std::wstring folder = testenv::LocalAppData();
    std::vector<std::wstring> paths;
    for (const std::wstring& name : testenv::ListFiles(folder, pattern))
        paths.push_back(folder + L"\\" + name);
    return paths;
}

void RemoveLogs(const wchar_t* pattern) {
    for (const std::wstring& path : Logs(pattern))
        DeleteFileW(path.c_str());
}

std::vector<std::string> OnlyLog(const wchar_t* pattern) {
    std::vector<std::wstring> logs = Logs(pattern);
    EXPECT_EQ(logs.size(), 1u) << "expected exactly one log " << testenv::Narrow(pattern);
    if (logs.empty())
        return std::vector<std::string>();
    return testenv::SplitLines(testenv::ReadFile(logs.back()));
}

int IndexOf(const std::vector<std::string>& lines, const std::string& text, int from) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (lines[i].find(text) != std::string::npos)
            return i;
    return -1;
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& text) {
    size_t count = 0;
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

std::wstring Packed(const std::wstring& guid) {
    // {AABBCCDD-EEFF-GGHH-IIJJ-KKLLMMNNOOPP}: the first three groups reversed character by
    // character, the remaining sixteen digits swapped in pairs.
    std::wstring digits;
    for (wchar_t c : guid)
        if (c != L'{' && c != L'}' && c != L'-')
            digits.push_back(c);
    if (digits.size() != 32)
        return std::wstring();
    std::wstring packed;
    packed.append(digits.rbegin() + 24, digits.rbegin() + 32);
    packed.append(digits.rbegin() + 20, digits.rbegin() + 24);
    packed.append(digits.rbegin() + 16, digits.rbegin() + 20);
    for (size_t i = 16; i < 32; i += 2) {
        packed.push_back(digits[i + 1]);
        packed.push_back(digits[i]);
    }
    return packed;
}

bool KeyExists(const std::wstring& path) {
    HKEY key = OpenForReading(path);
    if (!key)
        return false;
    RegCloseKey(key);
    return true;
}

bool ValueExists(const std::wstring& path, const std::wstring& name) {
    HKEY key = OpenForReading(path);
    if (!key)
        return false;
    LONG status = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

void SetString(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& value,
               REGSAM view) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << testenv::Narrow(path);
    DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    RegCloseKey(key);
}

void DeleteKey(HKEY root, const std::wstring& path, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS)
        return;
    RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
    RegDeleteKeyExW(root, path.c_str(), view, 0);
}

void RemoveProductFolders() {
    const wchar_t* folders[] = {
        L"C:\\Program Files\\Orvane Corporation",
        L"C:\\Program Files (x86)\\Orvane Corporation",
        L"C:\\Program Files\\Common Files\\Orvane Corporation",
        L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation",
    };
    for (const wchar_t* folder : folders)
        testenv::RemoveTree(folder);
}

} // namespace shippedkit
