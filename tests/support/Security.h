#pragma once

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

// Security descriptors as the tests compare them. Wine keeps no security on files or keys, so a
// test reads back the descriptor a program builds and hands to the system, not the object.
namespace testenv {

struct AccessEntry {
    std::string trustee;  // a SID in its text form
    DWORD rights;
    BYTE type;   // ACCESS_ALLOWED_ACE_TYPE, ...
    BYTE flags;  // inheritance
    bool operator==(const AccessEntry& other) const {
        return trustee == other.trustee && rights == other.rights && type == other.type && flags == other.flags;
    }
};
void PrintTo(const AccessEntry& entry, std::ostream* out);

std::string SidText(PSID sid);  // "S-1-5-18"; "?" when it cannot be read
std::string TokenUserSidText();  // the user of this process's token

// The descriptor's parts: its DACL's entries in order (none when it has no DACL), its owner
// ("" when it names none) and its control bits.
std::vector<AccessEntry> DaclEntries(PSECURITY_DESCRIPTOR descriptor);
std::string OwnerSidText(PSECURITY_DESCRIPTOR descriptor);
SECURITY_DESCRIPTOR_CONTROL Control(PSECURITY_DESCRIPTOR descriptor);

// The DACL the elevated cleanup tool gives the files it leaves (undo file, preview file, own
// log): SYSTEM and the Administrators full control, OWNER RIGHTS and this process's user read.
std::vector<AccessEntry> ProtectedFileEntries();
const char kAdministratorsSid[] = "S-1-5-32-544";
const char kSystemSid[] = "S-1-5-18";

// What the program asks of the system when it creates files while the spy lives: for each
// CreateFileW call that may create a file (any disposition but OPEN_EXISTING, TRUNCATE_EXISTING)
// of a path containing `pathPart` (letter case aside), the security it hands over. One spy at a
// time; it redirects every CreateFileW of the program.
struct FileCreation {
    std::wstring path;
    bool hasSecurity;  // attributes with a descriptor were handed over
    std::string owner;
    std::vector<AccessEntry> dacl;
    SECURITY_DESCRIPTOR_CONTROL control;
};
class FileCreationSpy {
public:
    explicit FileCreationSpy(const std::wstring& pathPart);
    ~FileCreationSpy();
    bool Patched() const;
    std::vector<FileCreation> Creations() const;

private:
    FileCreationSpy(const FileCreationSpy&);
    FileCreationSpy& operator=(const FileCreationSpy&);
    struct Patch;
    Patch* patch_;
};

} // namespace testenv
