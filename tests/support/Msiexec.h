#pragma once

#include <windows.h>

#include <string>

// The system's msiexec.exe, run directly as a test's own set-up or clean-up does.
namespace testenv {

// Its exit code, or kMsiexecFailed (a problem) when it did not start or did not end in time.
const DWORD kMsiexecFailed = 0xFFFFFFFF;
const DWORD kMsiexecPatienceMs = 600000;  // 32-bit programs start slowly under an emulator
DWORD RunMsiexec(const std::wstring& arguments, DWORD timeoutMs = kMsiexecPatienceMs);

DWORD InstallPackage(const std::wstring& package);       // "/I <package> /qn"
DWORD UninstallProduct(const std::wstring& productCode);  // "/X <braced code> /qn"

} // namespace testenv
