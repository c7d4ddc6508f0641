#include "ElevatedStart.h"

#include <objbase.h>
#include <shellapi.h>

namespace {

const wchar_t kElevateVerb[] = L"runas";

// The shell may hand the start to extensions that live in COM; it asks for an apartment.
class ComApartment {
public:
    ComApartment() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (initialised_)
            CoUninitialize();
    }

private:
    ComApartment(const ComApartment&);
    ComApartment& operator=(const ComApartment&);
    bool initialised_;
};

class OwnedProcess {
public:
    explicit OwnedProcess(HANDLE process) : process_(process) {}
    ~OwnedProcess() {
        if (process_)
            CloseHandle(process_);
    }
    HANDLE Get() const { return process_; }

private:
    OwnedProcess(const OwnedProcess&);
    OwnedProcess& operator=(const OwnedProcess&);
    HANDLE process_;
};

} // namespace

DWORD RunElevatedAndWait(const wchar_t* program, const wchar_t* directory) {
    ComApartment apartment;
    SHELLEXECUTEINFOW start = {};
    start.cbSize = sizeof start;
    // No error boxes: the launcher shows no window; a failure is reported by its caller.
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    start.lpVerb = kElevateVerb;
    start.lpFile = program;
    start.lpDirectory = directory;
    start.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&start)) {
        DWORD error = GetLastError();
        return error != 0 ? error : ERROR_GEN_FAILURE;
    }
    OwnedProcess child(start.hProcess);
    if (child.Get())
        WaitForSingleObject(child.Get(), INFINITE);
    return 0;
}
