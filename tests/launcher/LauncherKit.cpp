#include "LauncherKit.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "TestEnvironment.h"

namespace launchertest {

using testenv::BinPath;
using testenv::FixturePath;

std::wstring DemoPackage() { return FixturePath(L"..\\demo\\OrvaneTavi.msi"); }
std::wstring FailingPackage() { return FixturePath(L"FailingTavi.msi"); }
std::wstring RebootPackage() { return FixturePath(L"RebootTavi.msi"); }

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

void ReplaceLauncher(const std::wstring& kit, const std::wstring& launcher) {
    testenv::CopyFileTo(launcher, kit + L"\\Stagehand.exe");
}

void PutRuntimePackage(const std::wstring& kit) { PutStandIn(kit + L"\\vcredist_x64.exe"); }

std::wstring RuntimePackageRecord(const std::wstring& kit) { return StandInRecord(kit + L"\\vcredist_x64.exe"); }

void PutStandIn(const std::wstring& path) {
    testenv::CopyFileTo(FixturePath(L"..\\demo\\setup-extras\\vcredist_x64.exe"), path);
}

std::wstring StandInRecord(const std::wstring& path) { return testenv::Widen(testenv::ReadFile(path + L".log")); }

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

void RemoveLogs(const wchar_t* pattern) {
    for (const std::wstring& path : Logs(pattern))
        DeleteFileW(path.c_str());
}

std::vector<std::wstring> Logs(const wchar_t* pattern) {
    std::wstring folder = testenv::LocalAppData();
    std::vector<std::wstring> paths;
    for (const std::wstring& name : testenv::ListFiles(folder, pattern))
        paths.push_back(folder + L"\\" + name);
    return paths;
}

void PlaceApp(const std::wstring& path) { testenv::CopyFileTo(BinPath(L"TaviApp.exe"), path); }

void RemoveProductFolders() {
    const wchar_t* folders[] = {
        L"C:\\Program Files\\Orvane Corporation",
        L"C:\\Program Files (x86)\\Orvane Corporation",
        L"C:\\Program Files\\Common Files\\Orvane Corporation",
        L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation",
        L"C:\\ProgramData\\Orvane",
    };
    for (const wchar_t* folder : folders)
        testenv::RemoveTree(folder);
}

} // namespace launchertest
