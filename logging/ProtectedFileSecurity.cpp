#include "ProtectedFileSecurity.h"

#include <string.h>

#include "OwnedHandle.h"

namespace {

const DWORD kFullControl = FILE_ALL_ACCESS;
const DWORD kReadOnly = FILE_GENERIC_READ;

DWORD WellKnownSid(WELL_KNOWN_SID_TYPE type, std::vector<BYTE>& sid) {
    DWORD size = SECURITY_MAX_SID_SIZE;
    sid.resize(size);
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size))
        return GetLastError();
    sid.resize(size);
    return ERROR_SUCCESS;
}

// S-1-3-4: whoever owns the object. Built by hand, as not every system knows it by a type.
DWORD OwnerRightsSid(std::vector<BYTE>& sid) {
    SID_IDENTIFIER_AUTHORITY creator = SECURITY_CREATOR_SID_AUTHORITY;
    sid.resize(GetSidLengthRequired(1));
    if (!InitializeSid(sid.data(), &creator, 1))
        return GetLastError();
    *GetSidSubAuthority(sid.data(), 0) = SECURITY_CREATOR_OWNER_RIGHTS_RID;
    return ERROR_SUCCESS;
}

DWORD TokenUserSid(std::vector<BYTE>& sid) {
    OwnedHandle token;
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened))
        return GetLastError();
    token.Reset(opened);
    std::vector<BYTE> information(SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER));
    DWORD size = 0;
    if (!GetTokenInformation(token.Get(), TokenUser, information.data(), static_cast<DWORD>(information.size()),
                             &size))
        return GetLastError();
    PSID user = reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid;
    sid.assign(static_cast<BYTE*>(user), static_cast<BYTE*>(user) + GetLengthSid(user));
    return ERROR_SUCCESS;
}

DWORD EntrySize(const std::vector<BYTE>& sid) {
    return static_cast<DWORD>(sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sid.size());
}

// Only an enabled membership lets the token name the group as owner: a filtered token holds
// the Administrators for denying only.
bool IsEnabledAdministrator(const std::vector<BYTE>& administrators) {
    BOOL member = FALSE;
    return CheckTokenMembership(nullptr, const_cast<BYTE*>(administrators.data()), &member) && member;
}

DWORD KitOwnerSid(const std::vector<BYTE>& user, const std::vector<BYTE>& administrators, std::vector<BYTE>& owner) {
    WELL_KNOWN_SID_TYPE type =
        KitFileOwner(const_cast<BYTE*>(user.data()), IsEnabledAdministrator(administrators));
    if (type == WinNullSid) {
        owner.clear();
        return ERROR_SUCCESS;
    }
    return WellKnownSid(type, owner);
}

} // namespace

WELL_KNOWN_SID_TYPE KitFileOwner(PSID user, bool administrator) {
    if (user && IsWellKnownSid(user, WinLocalSystemSid))
        return WinLocalSystemSid;
    return administrator ? WinBuiltinAdministratorsSid : WinNullSid;
}

ProtectedFileSecurity::ProtectedFileSecurity() : descriptor_(), attributes_(), error_(ERROR_SUCCESS) {
    error_ = WellKnownSid(WinLocalSystemSid, system_);
    if (error_ == ERROR_SUCCESS)
        error_ = WellKnownSid(WinBuiltinAdministratorsSid, administrators_);
    if (error_ == ERROR_SUCCESS)
        error_ = OwnerRightsSid(ownerRights_);
    if (error_ == ERROR_SUCCESS)
        error_ = TokenUserSid(user_);
    if (error_ == ERROR_SUCCESS)
        error_ = KitOwnerSid(user_, administrators_, owner_);
    if (error_ != ERROR_SUCCESS)
        return;
    DWORD size = sizeof(ACL) + EntrySize(system_) + EntrySize(administrators_) + EntrySize(ownerRights_) +
                 EntrySize(user_);
    acl_.resize(size);
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    if (!InitializeAcl(acl, size, ACL_REVISION) || !AddEntry(system_, kFullControl) ||
        !AddEntry(administrators_, kFullControl) || !AddEntry(ownerRights_, kReadOnly) ||
        !AddEntry(user_, kReadOnly) || !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        (HasKitOwner() && !SetSecurityDescriptorOwner(&descriptor_, owner_.data(), FALSE)) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        error_ = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_INVALID_SECURITY_DESCR;
        return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
}

SECURITY_ATTRIBUTES* ProtectedFileSecurity::Attributes() { return error_ == ERROR_SUCCESS ? &attributes_ : nullptr; }

bool ProtectedFileSecurity::AddEntry(const std::vector<BYTE>& sid, DWORD rights) {
    return AddAccessAllowedAce(reinterpret_cast<PACL>(acl_.data()), ACL_REVISION, rights,
                               const_cast<BYTE*>(sid.data())) != FALSE;
}
