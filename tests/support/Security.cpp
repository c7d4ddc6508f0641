#include "Security.h"

#include <sddl.h>

#include "ImportPatch.h"
#include "OwnedHandle.h"
#include "Text.h"

namespace testenv {

namespace {

std::wstring g_spiedPart;
std::vector<FileCreation>* g_creations = nullptr;
void* g_systemCreateFileW = nullptr;

bool MayCreate(DWORD disposition) { return disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING; }

HANDLE WINAPI RecordingCreateFileW(const wchar_t* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                                   DWORD disposition, DWORD flags, HANDLE pattern) {
    if (g_creations && name && MayCreate(disposition) && Lower(name).find(g_spiedPart) != std::wstring::npos) {
        FileCreation creation = {name, security && security->lpSecurityDescriptor, "", {}, 0};
        if (creation.hasSecurity) {
            creation.owner = OwnerSidText(security->lpSecurityDescriptor);
            creation.dacl = DaclEntries(security->lpSecurityDescriptor);
            creation.control = Control(security->lpSecurityDescriptor);
        }
        g_creations->push_back(creation);
    }
    return reinterpret_cast<decltype(&CreateFileW)>(g_systemCreateFileW)(name, access, share, security, disposition,
                                                                         flags, pattern);
}

} // namespace

struct FileCreationSpy::Patch {
    Patch() : patch("kernel32.dll", "CreateFileW", reinterpret_cast<void*>(&RecordingCreateFileW)) {}
    ImportPatch patch;
    std::vector<FileCreation> creations;
};

FileCreationSpy::FileCreationSpy(const std::wstring& pathPart) : patch_(nullptr) {
    g_spiedPart = Lower(pathPart);
    patch_ = new Patch();
    g_systemCreateFileW = patch_->patch.Original();
    g_creations = &patch_->creations;
}

FileCreationSpy::~FileCreationSpy() {
    g_creations = nullptr;
    delete patch_;
}

bool FileCreationSpy::Patched() const { return patch_->patch.Patched(); }

std::vector<FileCreation> FileCreationSpy::Creations() const { return patch_->creations; }

void PrintTo(const AccessEntry& entry, std::ostream* out) {
    *out << entry.trustee << ":0x" << std::hex << entry.rights << " type " << static_cast<int>(entry.type)
         << " flags 0x" << static_cast<int>(entry.flags) << std::dec;
}

std::string SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &text))
        return "?";
    std::string narrow = Narrow(text);
    LocalFree(text);
    return narrow;
}

std::string TokenUserSidText() {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened))
        return "?";
    OwnedHandle token(opened);
    BYTE information[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    DWORD size = 0;
    if (!GetTokenInformation(token.Get(), TokenUser, information, sizeof information, &size))
        return "?";
    return SidText(reinterpret_cast<TOKEN_USER*>(information)->User.Sid);
}

std::vector<AccessEntry> DaclEntries(PSECURITY_DESCRIPTOR descriptor) {
    std::vector<AccessEntry> entries;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl)
        return entries;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(dacl, i, &raw))
            break;
        // Allowed and denied entries share the layout.
        ACCESS_ALLOWED_ACE* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        entries.push_back({SidText(&ace->SidStart), ace->Mask, ace->Header.AceType, ace->Header.AceFlags});
    }
    return entries;
}

std::string OwnerSidText(PSECURITY_DESCRIPTOR descriptor) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner)
        return "";
    return SidText(owner);
}

SECURITY_DESCRIPTOR_CONTROL Control(PSECURITY_DESCRIPTOR descriptor) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    return control;
}

std::vector<AccessEntry> ProtectedFileEntries() {
    return {
        {kSystemSid, FILE_ALL_ACCESS, ACCESS_ALLOWED_ACE_TYPE, 0},
        {kAdministratorsSid, FILE_ALL_ACCESS, ACCESS_ALLOWED_ACE_TYPE, 0},
        {"S-1-3-4", FILE_GENERIC_READ, ACCESS_ALLOWED_ACE_TYPE, 0},  // OWNER RIGHTS: no changing the permissions
        {TokenUserSidText(), FILE_GENERIC_READ, ACCESS_ALLOWED_ACE_TYPE, 0},
    };
}

} // namespace testenv
