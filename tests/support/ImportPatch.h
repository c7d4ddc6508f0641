#pragma once

#include <windows.h>

// Points one function that this program imports from a DLL (its import address table entry)
// at a replacement while the object lives, so that a test can see the arguments the code under
// test hands the system. Every caller in the program is redirected, so keep the window short.
namespace testenv {

class ImportPatch {
public:
    ImportPatch(const char* dll, const char* function, void* replacement);
    ~ImportPatch();
    bool Patched() const { return slot_ != nullptr; }
    void* Original() const { return original_; }

private:
    ImportPatch(const ImportPatch&);
    ImportPatch& operator=(const ImportPatch&);
    void** slot_;
    void* original_;
};

} // namespace testenv
