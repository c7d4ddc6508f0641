#include "PipeSecurity.h"

#include <sddl.h>

#include <stdio.h>
#include <wchar.h>

#include <vector>

#include "OwnedHandle.h"

namespace {

// A protected DACL (nothing inherited) that allows everything to SYSTEM, the Administrators and
// the account the server runs as, given by its SID string, and nothing to anybody else. Without
// the account's SID, SYSTEM and the Administrators only.
const wchar_t kPipeDacl[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;%s)";
const wchar_t kPipeDaclWithoutUser[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";
const size_t kDaclCapacity = 256;

// The SID string of the account this process runs as (the token's user, also when the token
// is elevated), to be freed with LocalFree.
DWORD ProcessUserSid(wchar_t** sidText) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return GetLastError();
    OwnedHandle owned(token);
    DWORD size = 0;
    GetTokenInformation(owned.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return GetLastError();
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(owned.Get(), TokenUser, buffer.data(), size, &size))
        return GetLastError();
    const TOKEN_USER* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    if (!ConvertSidToStringSidW(user->User.Sid, sidText))
        return GetLastError();
    return ERROR_SUCCESS;
}

} // namespace

PipeSecurity::PipeSecurity() : descriptor_(nullptr), attributes_(), error_(ERROR_SUCCESS) {
    wchar_t dacl[kDaclCapacity];
    wchar_t* sid = nullptr;
    int length = -1;
    if (ProcessUserSid(&sid) == ERROR_SUCCESS) {
        length = _snwprintf_s(dacl, kDaclCapacity, _TRUNCATE, kPipeDacl, sid);
        LocalFree(sid);
    }
    if (length < 0)
        wcscpy_s(dacl, kDaclCapacity, kPipeDaclWithoutUser);
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(dacl, SDDL_REVISION_1, &descriptor_, nullptr)) {
        error_ = GetLastError();
        descriptor_ = nullptr;
        return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

PipeSecurity::~PipeSecurity() {
    if (descriptor_)
        LocalFree(descriptor_);
}

SECURITY_ATTRIBUTES* PipeSecurity::Attributes() { return descriptor_ ? &attributes_ : nullptr; }
