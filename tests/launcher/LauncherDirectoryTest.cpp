// The launcher's folder, read from the path of its module. Wine starts no program whose path is
// longer than 259 characters (it can load one as a library by the "\\?\" form of its path), so the
// launcher file is loaded here, unresolved, from a short and from a long folder, and the
// launcher's own code is asked for its folder as it asks in a run.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files.h"
#include "LauncherDirectory.h"
#include "LogFile.h"
#include "LogLines.h"
#include "MainSequence.h"
#include "LauncherKit.h"
#include "Paths.h"
#include "ProductPlaces.h"
#include "Text.h"

namespace {

const wchar_t kLauncherLogs[] = L"Stagehand.*.txt";
const char kPathTooLong[] = "ERROR: GetModuleFileName failed!  Error = 122 ";

// The launcher file mapped into this process as a module named "Stagehand.exe", its imports
// not resolved (nothing of it runs); freed when it goes.
class LoadedLauncher {
public:
    explicit LoadedLauncher(const std::wstring& path)
        : module_(LoadLibraryExW((L"\\\\?\\" + path).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES)) {}
    ~LoadedLauncher() {
        if (module_)
            FreeLibrary(module_);
    }
    bool Loaded() const { return module_ != nullptr; }

private:
    LoadedLauncher(const LoadedLauncher&);
    LoadedLauncher& operator=(const LoadedLauncher&);
    HMODULE module_;
};

// The launcher file, copied into a folder below `temp` that makes its path `length` characters long.
std::wstring LauncherAtPathLength(const std::wstring& temp, size_t length) {
    std::wstring top = temp + L"\\launcher-folder";
    size_t inner = length - top.size() - 2 * wcslen(L"\\") - wcslen(L"Stagehand.exe");
    std::wstring path = top + L"\\" + std::wstring(inner, L'k') + L"\\Stagehand.exe";
    testenv::MakeDirs(L"\\\\?\\" + path.substr(0, path.rfind(L'\\')));
    CopyFileW(testenv::BinPath(L"Stagehand.exe").c_str(), (L"\\\\?\\" + path).c_str(), FALSE);
    return path;
}

// The messages of the launcher logger's lines in this process's own logs.
std::vector<std::string> OwnLauncherMessages() {
    std::vector<std::string> messages;
    for (const std::wstring& log : testenv::Logs(kLauncherLogs))
        for (const std::string& text : testenv::TextsOf(testenv::SplitLines(testenv::ReadFile(log)), "MODULE"))
            messages.push_back(text);
    return messages;
}

} // namespace

// Without its folder, the installer would be started on a package path relative to the caller's
// current folder, where anybody may have put a package: the launcher starts nothing and ends
// with 1603.
TEST(LauncherDirectory, WithoutItsFolderTheLauncherStartsNoInstaller) {
    CLOGFile::Destroy();
    testenv::RemoveLogs(kLauncherLogs);
    const std::wstring temp = testenv::TempDir();
    std::wstring path = LauncherAtPathLength(temp, 300);
    // The caller's folder holds a package where the installer command looks for one.
    std::wstring caller = temp + L"\\caller-folder";
    testenv::MakeDirs(caller + L"\\x64");
    ASSERT_TRUE(CopyFileW(launchertest::DemoPackage().c_str(), (caller + L"\\x64\\Orvane(R) Tavi.msi").c_str(), FALSE));
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    int exitCode = -1;
    {
        LoadedLauncher launcher(path);
        ASSERT_TRUE(launcher.Loaded()) << "error " << GetLastError();
        ASSERT_TRUE(SetCurrentDirectoryW(caller.c_str()));
        RunSetup(L"/APP /v/qn", L"", exitCode);
        SetCurrentDirectoryW(before);
    }
    bool installed = launchertest::DemoProductInstalled();
    if (installed)
        launchertest::UninstallDemoProduct();
    CLOGFile::Destroy();
    EXPECT_EQ(exitCode, 1603);
    EXPECT_FALSE(installed) << "the installer ran the caller's package";
    std::vector<std::string> messages = OwnLauncherMessages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "ERROR: the launcher's folder is unknown - the installer is not started"),
              messages.end());
    DeleteFileW((L"\\\\?\\" + path).c_str());
    testenv::RemoveTree(caller);
    testenv::RemoveLogs(kLauncherLogs);
}

// A path that does not fit the launcher's buffer comes back cut, and under Wine unterminated: its
// folder would be a parent folder or garbage. The launcher takes no folder then and logs why.
TEST(LauncherDirectory, APathLongerThanTheBufferGivesNoFolderAndALogLine) {
    struct Case {
        const char* what;
        size_t launcherPathLength;
        bool found;
    } cases[] = {
        {"a path that fits", 200, true},
        {"the longest path that fits", 259, true},
        {"one character too long", 260, false},
        {"a deep folder", 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLOGFile::Destroy();
        testenv::RemoveLogs(kLauncherLogs);
        std::wstring top = testenv::TempDir() + L"\\launcher-folder";
        size_t inner = c.launcherPathLength - top.size() - 2 * wcslen(L"\\") - wcslen(L"Stagehand.exe");
        ASSERT_LT(inner, 250u);
        std::wstring folder = top + L"\\" + std::wstring(inner, L'k');
        std::wstring path = folder + L"\\Stagehand.exe";
        ASSERT_EQ(path.size(), c.launcherPathLength);
        testenv::MakeDirs(L"\\\\?\\" + folder);
        ASSERT_TRUE(CopyFileW(testenv::BinPath(L"Stagehand.exe").c_str(), (L"\\\\?\\" + path).c_str(), FALSE));
        {
            LoadedLauncher launcher(path);
            ASSERT_TRUE(launcher.Loaded()) << "error " << GetLastError();
            qor::String directory;
            EXPECT_EQ(GetLauncherDirectory(directory), c.found);
            if (c.found) {
                ASSERT_NE(directory.Text(), nullptr);
                EXPECT_EQ(std::wstring(directory.Text()), folder);
            } else {
                EXPECT_EQ(directory.Text(), nullptr) << testenv::Narrow(directory.Text() ? directory.Text() : L"");
            }
        }
        CLOGFile::Destroy();
        std::vector<std::wstring> logs = testenv::Logs(kLauncherLogs);
        size_t lines = 0;
        for (const std::wstring& log : logs)
            for (const std::string& text : testenv::TextsOf(testenv::SplitLines(testenv::ReadFile(log)), "MODULE"))
                lines += text == kPathTooLong ? 1 : 0;
        EXPECT_EQ(lines, c.found ? 0u : 1u);
        DeleteFileW((L"\\\\?\\" + path).c_str());
        testenv::RemoveLogs(kLauncherLogs);
    }
}
