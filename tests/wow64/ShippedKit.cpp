/*
 * Builds setup folders for the tests, runs programs from them and reads back what happened, mostly
 * by handing paths to testenv helpers. MakeKit comes first: the path it returns is the kit that
 * PutPackage, PutRuntimePackages and RuntimePackageRecord work on. PackagePath turns a Package
 * into its source file, for PutPackage and Install alike.
 */
#include "ShippedKit.h"

#include "KitFolder.h"
#include "Msiexec.h"
#include "TestEnvironment.h"

namespace shippedkit {

namespace {

// 32-bit programs run under an emulator here and start slowly; a launcher run starts four of them.
const DWORD kRunTimeoutMs = 600000;

std::wstring PackagePath(Package package) {
    switch (package) {
    case Package::DemoX64: return testenv::PathUnder(L"KIT_X64_DEMO_DIR", L"OrvaneTavi.msi");
    case Package::CurrentX86: return testenv::PathUnder(L"KIT_WOW64_FIXTURE_DIR", L"TaviX86.msi");
    case Package::OlderX86: return testenv::PathUnder(L"KIT_WOW64_FIXTURE_DIR", L"VelloranX86.msi");
    case Package::FailingX86: return testenv::PathUnder(L"KIT_WOW64_FIXTURE_DIR", L"FailingX86.msi");
    }
    // Reached for a value outside the enumerators; a new Package needs its own case above, or its
    // path is empty.
    return std::wstring();
}

} // namespace

std::wstring MakeKit(const std::wstring& folder) {
    return testenv::MakeKit(folder, testenv::FolderOf(L"KIT_SHIPPED_DIR"));
}

// Folder and content are chosen independently, so a test can put FailingX86 under x64.
void PutPackage(const std::wstring& kit, const wchar_t* architecture, Package package) {
    testenv::PutPackage(kit, architecture, PackagePath(package));
}

void PutRuntimePackages(const std::wstring& kit) {
    testenv::PutStandIn(testenv::PathUnder(L"KIT_X86_EXTRAS_DIR", L"vcredist_x86.exe"), kit + L"\\vcredist_x86.exe");
    testenv::PutStandIn(testenv::PathUnder(L"KIT_X64_DEMO_DIR", L"setup-extras\\vcredist_x64.exe"),
                        kit + L"\\vcredist_x64.exe");
}

std::string RuntimePackageRecord(const std::wstring& kit, const wchar_t* name) {
    return testenv::StandInRecord(kit + L"\\" + name);
}

testenv::ChildResult RunProgram(const std::wstring& path, const std::wstring& arguments) {
    testenv::ChildOptions options;
    // Needed for debugOutput, where tests look for the msiexec command line.
    options.asDebuggee = true;
    options.timeoutMs = kRunTimeoutMs;
    return testenv::RunChild(path, arguments, options);
}

DWORD Install(Package package) { return testenv::InstallPackage(PackagePath(package)); }

// To walk matches in order, pass the last index plus one; a start at or past the end gives -1.
// `from` must not be negative, since it indexes the vector directly.
int IndexOf(const std::vector<std::string>& lines, const std::string& text, int from) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (lines[i].find(text) != std::string::npos)
            return i;
    return -1;
}

} // namespace shippedkit
