#pragma once

#include <string>

// Wine's own per-program DLL load order (HKCU\Software\Wine\AppDefaults\<program>\DllOverrides),
// set for the life of the object and removed with it. Programs started by a test read it when
// they load, which the WINEDLLOVERRIDES variable cannot do for them: Wine takes that one from the
// Unix environment, not from the environment a Windows parent hands its child.
//   "native,builtin": look for the DLL as Windows does, beside the program first.
//   "": the DLL is missing.
namespace testenv {

class WineDllOverride {
public:
    WineDllOverride(const std::wstring& programName, const std::wstring& dll, const std::wstring& loadOrder);
    ~WineDllOverride();

private:
    WineDllOverride(const WineDllOverride&) = delete;
    WineDllOverride& operator=(const WineDllOverride&) = delete;
    std::wstring programKey_;
};

} // namespace testenv
