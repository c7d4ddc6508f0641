#pragma once

#include <windows.h>

namespace qor {

// A DLL of the system folder, loaded by its full path and freed with the object. The kit's
// programs import at load time only the system's known DLLs: any other DLL named at load time is
// looked for in the program's own folder first, where anybody may have put one of that name, and
// would run inside the elevated cleanup tool.
class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* fileName);
    ~SystemLibrary();

    bool Loaded() const { return module_ != nullptr; }
    // The library's function of that name, as the given function pointer type; null when the
    // library or the function is missing.
    template <typename Function>
    Function Find(const char* name) const {
        // Through void*: FARPROC is a function pointer of another signature.
        return module_ ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
    }

private:
    SystemLibrary(const SystemLibrary&);
    SystemLibrary& operator=(const SystemLibrary&);
    HMODULE module_;
};

} // namespace qor
