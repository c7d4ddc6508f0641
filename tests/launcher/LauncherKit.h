#pragma once

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "KitVersion.h"
#include "ProductPlaces.h"
#include "RegistryValueGuard.h"
#include "SentCommand.h"

// A setup folder for one test: the launcher (and what it needs beside it) and the packages.
namespace launchertest {

const wchar_t kDemoProductCode[] = KIT_DEMO_PRODUCT_CODE;

std::wstring DemoPackage();     // installs TaviApp.exe, exit code 0
std::wstring FailingPackage();  // its launch condition fails: 1603
std::wstring RebootPackage();   // asks for a reboot: 3010 with REBOOT=ReallySuppress
const wchar_t kRebootProductCode[] = L"{7E3A9C15-6B2D-4F48-9A1E-0C5D8B7F2A63}";

// Makes <temp>\<folder> with the kit's programs of this build; `launcherName` is the launcher's
// file name there.
std::wstring MakeKit(const std::wstring& folder, const std::wstring& launcherName = L"Stagehand.exe");
// Puts another build of the launcher (a full path) in place of the kit's Stagehand.exe.
void ReplaceLauncher(const std::wstring& kit, const std::wstring& launcher);
// Adds the runtime-package stand-in "vcredist_x64.exe"; it records its runs in
// <kit>\vcredist_x64.exe.log, one line "hh:mm:ss:mmm <arguments>" each.
void PutRuntimePackage(const std::wstring& kit);
std::wstring RuntimePackageRecord(const std::wstring& kit);
void PutPackage(const std::wstring& kit, const std::wstring& package);  // the x64 package
// The same stand-in at any path and under any name (a cleanup tool, a runtime package): it records
// its runs in "<path>.log"; the record is empty while it has not run.
void PutStandIn(const std::wstring& path);
std::wstring StandInRecord(const std::wstring& path);
// What a record holds after its time stamp: the arguments of the run and the line's end.
std::string ArgumentsRecorded(const std::wstring& record);

// The stand-in planted at a path for a while (in the system folder, at the root of a drive):
// removed again with its record when it goes.
class PlantedStandIn {
public:
    explicit PlantedStandIn(const std::wstring& path);
    ~PlantedStandIn();
    PlantedStandIn(const PlantedStandIn&) = delete;
    PlantedStandIn& operator=(const PlantedStandIn&) = delete;
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

// The stand-in installer (tests/launcher/FakeMsiexec.cpp) in place of the system's msiexec.exe
// for a while; the real one is put back when it goes. Wine starts its built-in msiexec whatever
// file lies there unless its load order says "native" (the prefix-wide DllOverrides; the
// per-program AppDefaults do not reach a program's own file).
class StandInInstaller {
public:
    StandInInstaller();
    ~StandInInstaller();
    StandInInstaller(const StandInInstaller&) = delete;
    StandInInstaller& operator=(const StandInInstaller&) = delete;
    bool InPlace() const { return inPlace_; }

private:
    testenv::RegistryValueGuard loadOrder_;
    std::wstring path_;
    std::wstring aside_;
    bool moved_;
    bool inPlace_;
};

testenv::ChildResult RunLauncher(const std::wstring& kit, const std::wstring& arguments,
                                 const std::wstring& launcherName = L"Stagehand.exe",
                                 const std::wstring& currentDirectory = std::wstring());

void UninstallDemoProduct();
bool DemoProductInstalled();

// TaviApp.exe (version 2.1.39.0) placed at one of its installation folders, and removed again.
void PlaceApp(const std::wstring& path);

// The shared helpers under the names these tests use.
using testenv::Logs;  // the unified logs of launcher runs
using testenv::RemoveLogs;
using testenv::RemoveProductFolders;
using testenv::InstallerLogOf;
using testenv::CountSent;

} // namespace launchertest
