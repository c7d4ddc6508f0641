#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "KitVersion.h"

// A setup folder made of the shipped programs (out/kit) with the packages and runtime-package
// stand-ins beside them, and the packages a test installs itself.
namespace shippedkit {

// Product codes of the packages (see tests/wow64/CMakeLists.txt).
const wchar_t kDemoX64Code[] = KIT_DEMO_PRODUCT_CODE;
const wchar_t kCurrentX86Code[] = L"{7E3A9C51-0B2D-4E6F-9A18-C4D5E6F70812}";
const wchar_t kOlderX86Code[] = L"{3C5E7A91-4D2F-4B6A-8E0C-1F2A3B4C5D6E}";
const wchar_t kOlderX86Component[] = L"{5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D}";

// Where the older x86 registration ("Orvane(R) Velloran") put TaviApp.exe; the current packages,
// x64 and x86 alike, put it at testenv::kInstalledApp.
const wchar_t kVelloranFolder[] = L"C:\\Program Files\\Orvane Corporation\\Orvane Velloran";

const wchar_t kSetupLogs[] = L"TaviSetupLog.*.txt";
const wchar_t kCleanupLogs[] = L"Sweeper.*.txt";

enum class Package {
    DemoX64,     // the demo product for 64-bit Windows: installs TaviApp.exe 2.1.39.0
    CurrentX86,  // the product for 32-bit Windows, 2.1.39
    OlderX86,    // "Orvane(R) Velloran" 2.0.12, an earlier installation
    FailingX86,  // its launch condition fails: the installer returns 1603
};

// <temp>\<folder> with Stagehand.exe, Quillmark.dll, Sweeper32.exe and Sweeper64.exe of out/kit.
std::wstring MakeKit(const std::wstring& folder);
// <kit>\<architecture>\Orvane(R) Tavi.msi; architecture is L"x86" or L"x64".
void PutPackage(const std::wstring& kit, const wchar_t* architecture, Package package);
// "vcredist_x86.exe" and "vcredist_x64.exe" stand-ins; each records its runs in <its path>.log,
// one line "hh:mm:ss:mmm <arguments>" a run.
void PutRuntimePackages(const std::wstring& kit);
std::string RuntimePackageRecord(const std::wstring& kit, const wchar_t* name);

// Runs a program of a setup folder as a debuggee (its debugger output is collected).
testenv::ChildResult RunProgram(const std::wstring& path, const std::wstring& arguments);
DWORD Install(Package package);

// Index of the first line at or after `from` that contains `text`, or -1.
int IndexOf(const std::vector<std::string>& lines, const std::string& text, int from = 0);

} // namespace shippedkit
