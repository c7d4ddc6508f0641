#include "LauncherKit.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "TestEnvironment.h"

namespace launchertest {

using testenv::BinPath;
using testenv::FixturePath;

std::wstring DemoPackage() { return FixturePath(L"..\\demo\\OrvaneTavi.msi"); }
std::wstring FailingPackage() { return FixturePath(L"FailingTavi.msi"); }

std::wstring MakeKit(const std::wstring& folder, const std::wstring& launcherName) {
    std::wstring kit = testenv::TempDir() + L"\\" + folder;
    testenv::MakeDirs(kit);
    testenv::CopyFileTo(BinPath(L"Stagehand.exe"), kit + L"\\" + launcherName);
    const wchar_t* companions[] = {L"Quillmark.dll", L"Sweeper64.exe", L"Sweeper32.exe"};
    for (const wchar_t* companion : companions)
        if (testenv::Exists(BinPath(companion)))
            testenv::CopyFileTo(BinPath(companion), kit + L"\\" + companion);
    return kit;
}

void PutPackage(const std::wstring& kit, const std::wstring& package) {
    testenv::CopyFileTo(package, kit + L"\\" + kPackagePath);
}

testenv::ChildResult RunLauncher(const std::wstring& kit, const std::wstring& arguments,
                                 const std::wstring& launcherName, const std::wstring& currentDirectory) {
    testenv::ChildOptions options;
    options.asDebuggee = true;
    options.currentDirectory = currentDirectory;
    options.timeoutMs = 180000;
    return testenv::RunChild(kit + L"\\" + launcherName, arguments, options);
}

DWORD RunMsiexec(const std::wstring& arguments) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    testenv::ChildOptions options;
    options.timeoutMs = 180000;
    testenv::ChildResult result = testenv::RunChild(std::wstring(system) + L"\\msiexec.exe", arguments, options);
    return result.started ? result.exitCode : 0xFFFFFFFF;
}

void UninstallDemoProduct() { RunMsiexec(std::wstring(L"/X ") + kDemoProductCode + L" /qn"); }

bool DemoProductInstalled() { return testenv::Exists(kDemoAppPath); }

} // namespace launchertest
