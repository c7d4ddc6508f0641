#include "SystemChecks.h"

#include <windows.h>

#include "ChildProcesses.h"
#include "LogFile.h"
#include "OwnedKey.h"
#include "PreviewLines.h"
#include "Wmi.h"

namespace {

const wchar_t kInstallModeCommand[] = L"change user /INSTALL";
const wchar_t kLoggerName[] = L"TaviLog";
const char kTerminalServerSuite[] = "Terminal Server";
const char kProductOptionsKey[] = "System\\CurrentControlSet\\Control\\ProductOptions";
const char kProductSuiteValue[] = "ProductSuite";

TerminalSuiteProbe g_terminalSuiteProbe = nullptr;

typedef ULONGLONG(WINAPI* VerSetConditionMaskFunction)(ULONGLONG, DWORD, BYTE);
typedef BOOL(WINAPI* VerifyVersionInfoAFunction)(OSVERSIONINFOEXA*, DWORD, DWORDLONG);

class LocalBuffer {
public:
    // LPTR zeroes the block; the spare bytes that end an unterminated list depend on it.
    explicit LocalBuffer(SIZE_T size) : data_(static_cast<char*>(LocalAlloc(LPTR, size))) {}
    ~LocalBuffer() {
        if (data_)
            LocalFree(data_);
    }
    char* Get() const { return data_; }

private:
    LocalBuffer(const LocalBuffer&);
    LocalBuffer& operator=(const LocalBuffer&);
    char* data_;
};

template <typename Function>
Function LookUp(const char* module, const char* name) {
    // GetModuleHandleA adds no reference, so nothing is freed here; it finds only modules already
    // loaded.
    HMODULE loaded = GetModuleHandleA(module);
    // Through void*: FARPROC is a generic function pointer of another signature.
    return loaded ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name))) : nullptr;
}

// Windows 2000 and later answer the suite question themselves; the functions are looked up at
// run time because the oldest systems lack them.
bool VerifyTerminalSuite() {
    VerSetConditionMaskFunction setConditionMask = LookUp<VerSetConditionMaskFunction>("ntdll.dll", "VerSetConditionMask");
    if (!setConditionMask)
        return false;
    // VER_AND asks that every suite bit set in wSuiteMask be present.
    ULONGLONG mask = setConditionMask(0, VER_SUITENAME, VER_AND);
    VerifyVersionInfoAFunction verify = LookUp<VerifyVersionInfoAFunction>("KERNEL32.DLL", "VerifyVersionInfoA");
    if (!verify)
        return false;
    OSVERSIONINFOEXA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    info.wSuiteMask = VER_SUITE_TERMINAL;
    return verify(&info, VER_SUITENAME, mask) == 1;
}

} // namespace

void SetTerminalSuiteProbeForTests(TerminalSuiteProbe probe) { g_terminalSuiteProbe = probe; }

bool ProductSuiteContains(const char* suite) {
    OwnedKey key;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, kProductOptionsKey, key.Receive()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), kProductSuiteValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0)
        return false;
    // Two spare zero bytes: a list stored without its terminators still ends inside the buffer.
    LocalBuffer list(static_cast<SIZE_T>(size) + 2);
    if (!list.Get())
        return false;
    // If the value grew since its size was read, this call fails and the answer is false.
    if (RegQueryValueExA(key.Get(), kProductSuiteValue, nullptr, &type, reinterpret_cast<BYTE*>(list.Get()), &size) !=
            ERROR_SUCCESS ||
        type != REG_MULTI_SZ || list.Get()[0] == '\0')
        return false;
    // cppcheck-suppress lstrlenACalled ; every entry ends inside the buffer, whose last two bytes stay zero
    for (const char* entry = list.Get(); entry < list.Get() + size && *entry; entry += lstrlenA(entry) + 1) {
        if (lstrcmpA(entry, suite) == 0)
            return true;
    }
    return false;
}

bool OsIs64Bit() {
    static const bool is64Bit = qor::IsOs64Bit();
    return is64Bit;
}

bool HasTerminalSuite() {
    if (g_terminalSuiteProbe)
        return g_terminalSuiteProbe();
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)  // deprecated, yet the one call that still tells the oldest systems apart
#endif
    DWORD version = GetVersion();
    if (version & 0x80000000)  // the Windows 95 family
        return false;
    if (LOBYTE(LOWORD(version)) <= 4)
        return ProductSuiteContains(kTerminalServerSuite);
    return VerifyTerminalSuite();
}

void EnterTerminalInstallMode() {
    if (HasTerminalSuite())
        RunDetachedAndWait(kInstallModeCommand);
}

void PreviewTerminalInstallMode() {
    if (HasTerminalSuite())
        CLOGFile::Get(kLoggerName)->LogW(kPreviewInstallModeLine, kInstallModeCommand);
}
