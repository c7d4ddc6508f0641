#pragma once

#include <windows.h>

// The security of the log server's pipe instances: only SYSTEM, the Administrators and the user
// the server runs as may open them, in any way. The system's default would let every local
// account open an instance for its attributes, which takes the instance and a listener thread
// as any client does.
class PipeSecurity {
public:
    PipeSecurity();
    ~PipeSecurity();

    // The attributes to create an instance with; null when no descriptor could be made (no
    // memory): then no instance may be made.
    SECURITY_ATTRIBUTES* Attributes();
    PSECURITY_DESCRIPTOR Descriptor() const { return descriptor_; }
    // The Win32 error of making the descriptor; ERROR_SUCCESS when it was made.
    DWORD Error() const { return error_; }

private:
    PipeSecurity(const PipeSecurity&);
    PipeSecurity& operator=(const PipeSecurity&);

    PSECURITY_DESCRIPTOR descriptor_;
    SECURITY_ATTRIBUTES attributes_;
    DWORD error_;
};
