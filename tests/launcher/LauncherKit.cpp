#include "LauncherKit.h"

#include <windows.h>

#include "KitFolder.h"
#include "Msiexec.h"
#include "TestEnvironment.h"

namespace launchertest {

namespace {

const wchar_t kPackageArchitecture[] = L"x64";
const wchar_t kRuntimePackage[] = L"vcredist_x64.exe";
const DWORD kLauncherPatienceMs = 180000;
const wchar_t kInstallerProgram[] = L"msiexec.exe";
const wchar_t kWineOverridesKey[] = L"Software\\Wine\\DllOverrides";

} // namespace

std::wstring DemoPackage() { return testenv::FixturePath(L"..\\demo\\OrvaneTavi.msi"); }
std::wstring FailingPackage() { return testenv::FixturePath(L"FailingTavi.msi"); }
std::wstring RebootPackage() { return testenv::FixturePath(L"RebootTavi.msi"); }

// A build tree of one architecture has no Sweeper64.exe of its own: its kits go without.
std::wstring MakeKit(const std::wstring& folder, const std::wstring& launcherName) {
    return testenv::MakeKit(folder, testenv::BinFolder(), launcherName, testenv::Companions::WhereBuilt);
}

void ReplaceLauncher(const std::wstring& kit, const std::wstring& launcher) {
    testenv::CopyFileTo(launcher, kit + L"\\" + testenv::kLauncherName);
}

void PutRuntimePackage(const std::wstring& kit) { PutStandIn(kit + L"\\" + kRuntimePackage); }

std::wstring RuntimePackageRecord(const std::wstring& kit) { return StandInRecord(kit + L"\\" + kRuntimePackage); }

void PutStandIn(const std::wstring& path) {
    testenv::PutStandIn(testenv::FixturePath(std::wstring(L"..\\demo\\setup-extras\\") + kRuntimePackage), path);
}

std::wstring StandInRecord(const std::wstring& path) { return testenv::Widen(testenv::StandInRecord(path)); }

std::string ArgumentsRecorded(const std::wstring& record) { return testenv::ArgumentsRecorded(testenv::Narrow(record)); }

PlantedStandIn::PlantedStandIn(const std::wstring& path) : path_(path) { PutStandIn(path_); }

PlantedStandIn::~PlantedStandIn() { testenv::RemoveStandIn(path_); }

// The members are set up in the order of their declaration: aside_ is built from path_, and
// loadOrder_ comes first, so it is destroyed only after the destructor's body has put the real
// installer back.
StandInInstaller::StandInInstaller()
    : loadOrder_(HKEY_CURRENT_USER, kWineOverridesKey, {kInstallerProgram}),
      path_(testenv::SystemProgram(kInstallerProgram)),
      aside_(path_ + L".kit-stand-in-aside"),
      moved_(false),
      inPlace_(false) {
    // Without a replace flag the move fails when a file already lies at aside_, so an installer
    // set aside earlier is not overwritten.
    moved_ = MoveFileExW(path_.c_str(), aside_.c_str(), 0) != FALSE;
    inPlace_ = moved_ && testenv::CopyFileTo(testenv::FixturePath(L"planted\\msiexec.exe"), path_) &&
               loadOrder_.Set(kInstallerProgram, REG_SZ, L"native");
}

StandInInstaller::~StandInInstaller() {
    // When the move failed, path_ still holds the system's own installer, which must not be
    // deleted. The test is on moved_, not inPlace_, so a set-up that broke off after the move is
    // undone too.
    if (!moved_)
        return;
    DeleteFileW(path_.c_str());
    MoveFileExW(aside_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    DeleteFileW(testenv::SystemProgram(L"planted-msiexec-ran.txt").c_str());
}

void PutPackage(const std::wstring& kit, const std::wstring& package) {
    testenv::PutPackage(kit, kPackageArchitecture, package);
}

testenv::ChildResult RunLauncher(const std::wstring& kit, const std::wstring& arguments,
                                 const std::wstring& launcherName, const std::wstring& currentDirectory) {
    testenv::ChildOptions options;
    // The tests read the installer command from the debugger output, which is collected from a
    // debuggee.
    options.asDebuggee = true;
    options.currentDirectory = currentDirectory;
    options.timeoutMs = kLauncherPatienceMs;
    return testenv::RunChild(kit + L"\\" + launcherName, arguments, options);
}

void UninstallDemoProduct() { testenv::UninstallProduct(kDemoProductCode); }

// Only the program file counts, so a TaviApp.exe put there by PlaceApp makes the product
// "installed" as well.
bool DemoProductInstalled() { return testenv::Exists(testenv::kInstalledApp); }

void PlaceApp(const std::wstring& path) { testenv::CopyFileTo(testenv::BinPath(L"TaviApp.exe"), path); }

} // namespace launchertest
