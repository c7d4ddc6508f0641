#pragma once

#include <windows.h>
#include <aclapi.h>

namespace qor {

// The security given to every registry key the smart cleanup creates: Everyone may read, the
// local Administrators have full control, and neither entry is inherited.
class SecCfg {
public:
    SecCfg();
    virtual ~SecCfg();

    void Init();
    // The attributes for RegCreateKeyExW; null (the system's default security) until Init has
    // built the whole descriptor.
    SECURITY_ATTRIBUTES* Attributes();

private:
    SecCfg(const SecCfg&);
    SecCfg& operator=(const SecCfg&);

    bool MakeEveryoneEntry();
    bool MakeAdministratorsEntry();
    bool MakeDescriptor();

    PSID everyoneSid_;
    PSID adminsSid_;
    PACL acl_;
    PSECURITY_DESCRIPTOR descriptor_;
    EXPLICIT_ACCESS_W access_[2];
    SECURITY_ATTRIBUTES attributes_;
    bool ready_;
};

} // namespace qor
