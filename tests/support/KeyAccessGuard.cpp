#include "KeyAccessGuard.h"

#include <sddl.h>
#include <stdio.h>

#include "Owners.h"

namespace testenv {

namespace {

const REGSAM kSecurityAccess = READ_CONTROL | WRITE_DAC;
const wchar_t kDaclFormat[] = L"D:P(A;;0x%lx;;;WD)";  // protected: nothing inherited from above

LONG SetDacl(HKEY root, const std::wstring& key, PSECURITY_DESCRIPTOR descriptor) {
    KeyOwner opened;
    LONG result = RegOpenKeyExW(root, key.c_str(), 0, WRITE_DAC, opened.Receive());
    if (result != ERROR_SUCCESS)
        return result;
    return RegSetKeySecurity(opened.Get(), DACL_SECURITY_INFORMATION, descriptor);
}

} // namespace

KeyAccessGuard::KeyAccessGuard(const std::wstring& key, DWORD rights, HKEY root)
    : root_(root), key_(key), applied_(false) {
    KeyOwner opened;
    if (RegOpenKeyExW(root_, key_.c_str(), 0, kSecurityAccess, opened.Receive()) != ERROR_SUCCESS)
        return;
    DWORD size = 0;
    if (RegGetKeySecurity(opened.Get(), DACL_SECURITY_INFORMATION, nullptr, &size) != ERROR_INSUFFICIENT_BUFFER)
        return;
    saved_.resize(size);
    if (RegGetKeySecurity(opened.Get(), DACL_SECURITY_INFORMATION, saved_.data(), &size) != ERROR_SUCCESS)
        return;
    wchar_t sddl[64];
    swprintf_s(sddl, kDaclFormat, static_cast<unsigned long>(rights | kSecurityAccess));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return;
    applied_ = RegSetKeySecurity(opened.Get(), DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
    LocalFree(descriptor);
}

KeyAccessGuard::~KeyAccessGuard() { Restore(); }

void KeyAccessGuard::Restore() {
    if (applied_ && SetDacl(root_, key_, saved_.data()) == ERROR_SUCCESS)
        applied_ = false;
}

} // namespace testenv
