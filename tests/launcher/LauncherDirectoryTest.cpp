// The launcher's folder, read from the path of its module. Wine starts no program whose path is
// longer than 259 characters (it can load one as a library by the "\\?\" form of its path), so the
// launcher file is loaded here, unresolved, from a short and from a long folder, and the
// launcher's own code is asked for its folder as it asks in a run.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files.h"
#include "LauncherDirectory.h"
#include "LogFile.h"
#include "LogLines.h"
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

} // namespace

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
