#pragma once

#include <windows.h>

#include <vector>

// The security the elevated cleanup tool gives the files it leaves for administrators (its undo
// file, its preview file, its own log): SYSTEM and the Administrators have full control, the
// user the tool runs as may read the file, and nothing is inherited from the folder. The user's
// unelevated processes carry the same user, so they get no more than reading; and an "OWNER
// RIGHTS" entry that grants reading only takes from the file's owner the implicit right to
// change its permissions.
// The owner is set explicitly: SYSTEM when the tool runs as SYSTEM, else the Administrators
// group. Left to the system, a file would be owned by the token's default owner, which can be
// the user's own account, and nothing would tell it from a file the user's processes made.
class ProtectedFileSecurity {
public:
    ProtectedFileSecurity();

    // Null when the descriptor could not be built: then no undo file is made (one with the
    // folder's inherited security could be changed by the user); the log is still made, with it.
    SECURITY_ATTRIBUTES* Attributes();
    DWORD Error() const { return error_; }
    // False when the token can make neither SYSTEM nor the Administrators the owner (a run
    // without elevation): then the descriptor names no owner and the system picks the token's.
    bool HasKitOwner() const { return !owner_.empty(); }

private:
    ProtectedFileSecurity(const ProtectedFileSecurity&);
    ProtectedFileSecurity& operator=(const ProtectedFileSecurity&);

    bool AddEntry(const std::vector<BYTE>& sid, DWORD rights);

    std::vector<BYTE> system_;
    std::vector<BYTE> administrators_;
    std::vector<BYTE> ownerRights_;
    std::vector<BYTE> user_;
    std::vector<BYTE> owner_;
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_;
    SECURITY_ATTRIBUTES attributes_;
    DWORD error_;
};

// Who owns the kit's files for a token whose user is `user` and that is, or is not, an enabled
// member of the Administrators: WinLocalSystemSid, WinBuiltinAdministratorsSid, or WinNullSid
// when the token can give neither.
WELL_KNOWN_SID_TYPE KitFileOwner(PSID user, bool administrator);
