#pragma once

#include <windows.h>

#include <vector>

namespace qor {

// The security the undo file is created with: SYSTEM and the Administrators have full control,
// the user the tool runs as may read it, and nothing is inherited from the folder. The user's
// unelevated processes carry the same user, so they get no more than reading; and an "OWNER
// RIGHTS" entry that grants reading only takes from the file's owner the implicit right to
// change its permissions, where the owner is that user.
class UndoFileSecurity {
public:
    UndoFileSecurity();

    // Null when the descriptor could not be built (then no undo file is made: one with the
    // folder's inherited security could be changed by the user).
    SECURITY_ATTRIBUTES* Attributes();
    DWORD Error() const { return error_; }

private:
    UndoFileSecurity(const UndoFileSecurity&);
    UndoFileSecurity& operator=(const UndoFileSecurity&);

    bool AddEntry(const std::vector<BYTE>& sid, DWORD rights);

    std::vector<BYTE> system_;
    std::vector<BYTE> administrators_;
    std::vector<BYTE> ownerRights_;
    std::vector<BYTE> user_;
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_;
    SECURITY_ATTRIBUTES attributes_;
    DWORD error_;
};

} // namespace qor
