#include "SecCfg.h"

#include <string.h>

namespace qor {

namespace {

const int kEveryone = 0;
const int kAdministrators = 1;

void FillEntry(EXPLICIT_ACCESS_W& entry, PSID trustee, DWORD rights, TRUSTEE_TYPE type) {
    entry.grfAccessPermissions = rights;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = type;
    // With TRUSTEE_IS_SID this field carries the SID pointer itself, not text, so the SID must
    // stay allocated until the ACL is built.
    entry.Trustee.ptstrName = static_cast<LPWSTR>(trustee);
}

} // namespace

SecCfg::SecCfg() : everyoneSid_(nullptr), adminsSid_(nullptr), acl_(nullptr), descriptor_(nullptr), ready_(false) {
    memset(access_, 0, sizeof access_);
    memset(&attributes_, 0, sizeof attributes_);
}

SecCfg::~SecCfg() {
    // The SIDs come from AllocateAndInitializeSid and need FreeSid; the ACL and descriptor are
    // local memory.
    if (everyoneSid_)
        FreeSid(everyoneSid_);
    if (adminsSid_)
        FreeSid(adminsSid_);
    if (acl_)
        LocalFree(acl_);
    if (descriptor_)
        LocalFree(descriptor_);
}

// A step that fails ends the set-up; what was made so far is freed by the destructor, and the
// attributes stay unavailable.
void SecCfg::Init() {
    // A SID left by an attempt that failed later also stops a new one, which would overwrite the
    // pointers and leak their memory.
    if (ready_ || everyoneSid_)
        return;
    if (!MakeEveryoneEntry() || !MakeAdministratorsEntry() || !MakeDescriptor())
        return;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
    ready_ = true;
}

SECURITY_ATTRIBUTES* SecCfg::Attributes() { return ready_ ? &attributes_ : nullptr; }

bool SecCfg::MakeEveryoneEntry() {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyoneSid_))
        return false;
    // Clears both entries, so this step must come before the Administrators entry is filled.
    memset(access_, 0, sizeof access_);
    FillEntry(access_[kEveryone], everyoneSid_, KEY_READ, TRUSTEE_IS_WELL_KNOWN_GROUP);
    return true;
}

bool SecCfg::MakeAdministratorsEntry() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &adminsSid_))
        return false;
    FillEntry(access_[kAdministrators], adminsSid_, KEY_ALL_ACCESS, TRUSTEE_IS_GROUP);
    return true;
}

// A new ACL with exactly the two entries, in an absolute descriptor whose DACL is present and
// not defaulted.
bool SecCfg::MakeDescriptor() {
    if (SetEntriesInAclW(2, access_, nullptr, &acl_) != ERROR_SUCCESS)
        return false;
    // cppcheck-suppress LocalAllocCalled ; freed with LocalFree, as the ACL that SetEntriesInAclW makes
    descriptor_ = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
    if (!descriptor_)
        return false;
    // The descriptor keeps a pointer to the ACL, not a copy, so the ACL is freed only in the
    // destructor.
    return InitializeSecurityDescriptor(descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(descriptor_, TRUE, acl_, FALSE);
}

} // namespace qor
