/*
 * Redirects an imported function by overwriting its slot in the import address table of the
 * running executable. FindSlot walks the import descriptors of the loaded image, the constructor
 * saves the slot's pointer and stores the replacement, and the destructor writes the saved pointer
 * back.
 */
#include "ImportPatch.h"

#include <string.h>

namespace testenv {

namespace {

// Image headers hold offsets relative to the load address, so each is added to the module base.
template <typename T>
T* At(HMODULE module, DWORD rva) {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

// The import address table entry of `function` from `dll` in the program's own image.
void** FindSlot(const char* dll, const char* function) {
    HMODULE image = GetModuleHandleW(nullptr);
    IMAGE_DOS_HEADER* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(image);
    IMAGE_NT_HEADERS* nt = At<IMAGE_NT_HEADERS>(image, static_cast<DWORD>(dos->e_lfanew));
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress)
        return nullptr;
    for (IMAGE_IMPORT_DESCRIPTOR* import = At<IMAGE_IMPORT_DESCRIPTOR>(image, directory.VirtualAddress);
         import->Name; ++import) {
        if (_stricmp(At<char>(image, import->Name), dll) != 0)
            continue;
        // The loader overwrites the FirstThunk entries with addresses, so names are read from
        // OriginalFirstThunk where present; both arrays advance in step.
        IMAGE_THUNK_DATA* names =
            At<IMAGE_THUNK_DATA>(image, import->OriginalFirstThunk ? import->OriginalFirstThunk : import->FirstThunk);
        IMAGE_THUNK_DATA* slots = At<IMAGE_THUNK_DATA>(image, import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            IMAGE_IMPORT_BY_NAME* byName = At<IMAGE_IMPORT_BY_NAME>(image, static_cast<DWORD>(names->u1.AddressOfData));
            if (strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void Store(void** slot, void* value) {
    DWORD previous = 0;
    // The table's page may be read-only, so it is made writable for the store and then given its
    // former protection.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, previous, &previous);
}

} // namespace

ImportPatch::ImportPatch(const char* dll, const char* function, void* replacement)
    : slot_(FindSlot(dll, function)), original_(nullptr) {
    if (!slot_)
        return;
    original_ = *slot_;
    Store(slot_, replacement);
}

// Patches of the same function must end in reverse order, since each restores the pointer it
// found.
ImportPatch::~ImportPatch() {
    if (slot_)
        Store(slot_, original_);
}

} // namespace testenv
