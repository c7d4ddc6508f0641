/*
 * Checks the security descriptor that qor::SecCfg builds, and what Attributes returns without Init
 * and after a second one. AllowedAces turns a DACL into plain Ace records with SIDs as text, and
 * ExpectCleanupDacl compares these with the two expected entries, both for the descriptor in
 * memory and for the one read back from a real key.
 */
#include "SecCfg.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "CleanupTestSupport.h"
#include "Registry.h"

namespace {

const wchar_t kEveryone[] = L"S-1-1-0";
const wchar_t kAdministrators[] = L"S-1-5-32-544";

struct Ace {
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    std::wstring sid;
};

std::wstring SidText(PSID sid) {
    LPWSTR text = nullptr;
    // A SID that cannot be converted becomes a text equal to neither expected one, so the
    // comparison reports it.
    if (!ConvertSidToStringSidW(sid, &text))
        return L"?";
    std::wstring result = text;
    LocalFree(text);
    return result;
}

// Entries of other types are kept too, with a zero mask and an empty SID, so that an unexpected
// one still counts. A null DACL, which grants everyone full access, gives an empty list and so
// fails the size check.
std::vector<Ace> AllowedAces(PACL acl) {
    std::vector<Ace> aces;
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(acl, i, &raw))
            break;
        ACE_HEADER* header = static_cast<ACE_HEADER*>(raw);
        Ace ace = {header->AceType, header->AceFlags, 0, L""};
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(raw);
            ace.mask = allowed->Mask;
            // The SID lies inside the entry itself and begins at SidStart, so the address of that
            // field is the SID.
            ace.sid = SidText(&allowed->SidStart);
        }
        aces.push_back(ace);
    }
    return aces;
}

void ExpectCleanupDacl(PACL dacl) {
    std::vector<Ace> aces = AllowedAces(dacl);
    // Fatal, because the lines below index both entries; it leaves this helper, not the calling
    // test.
    ASSERT_EQ(aces.size(), 2u);
    EXPECT_EQ(aces[0].type, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(aces[0].flags, 0);  // not inherited by subkeys
    EXPECT_EQ(aces[0].mask, static_cast<ACCESS_MASK>(KEY_READ));
    EXPECT_EQ(cleanuptest::N(aces[0].sid), cleanuptest::N(kEveryone));
    EXPECT_EQ(aces[1].type, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(aces[1].flags, 0);
    EXPECT_EQ(aces[1].mask, static_cast<ACCESS_MASK>(KEY_ALL_ACCESS));
    EXPECT_EQ(cleanuptest::N(aces[1].sid), cleanuptest::N(kAdministrators));
}

const wchar_t kScratchKey[] = L"SOFTWARE\\Orvane Corporation\\SecCfgTest";

} // namespace

TEST(SecCfg, DescriptorGrantsReadToEveryoneAndFullControlToAdministrators) {
    qor::SecCfg security;
    security.Init();
    SECURITY_ATTRIBUTES* attributes = security.Attributes();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_FALSE(attributes->bInheritHandle);
    ASSERT_NE(attributes->lpSecurityDescriptor, nullptr);
    EXPECT_TRUE(IsValidSecurityDescriptor(attributes->lpSecurityDescriptor));

    // Both flags start as the opposite of what is expected, so a call that left them unwritten
    // would fail the checks.
    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    EXPECT_FALSE(defaulted);
    ExpectCleanupDacl(dacl);
}

TEST(SecCfg, WithoutInitThereAreNoAttributes) {
    // Keys made then get the system's default security, never an unset descriptor.
    qor::SecCfg security;
    EXPECT_EQ(security.Attributes(), nullptr);
}

TEST(SecCfg, ASecondInitKeepsTheFirstDescriptor) {
    qor::SecCfg security;
    security.Init();
    SECURITY_ATTRIBUTES* first = security.Attributes();
    ASSERT_NE(first, nullptr);
    void* descriptor = first->lpSecurityDescriptor;
    security.Init();
    EXPECT_EQ(security.Attributes(), first);
    EXPECT_EQ(security.Attributes()->lpSecurityDescriptor, descriptor);
}

// Wine 8 gives a new key its own default DACL whatever descriptor the creation passes, so this
// check only holds on Windows (run it there with --gtest_also_run_disabled_tests).
TEST(SecCfg, DISABLED_ANewKeyGetsTheDescriptor) {
    // Security attributes count only when a key is created; a key left from before would merely be
    // opened and keep its own DACL.
    testenv::DeleteKey(kScratchKey);
    qor::SecCfg security;
    security.Init();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kScratchKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              security.Attributes(), &key, nullptr),
              ERROR_SUCCESS);
    BYTE buffer[4096];
    DWORD size = sizeof buffer;
    LONG read = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, buffer, &size);
    // Closed and deleted before the result is checked, so a failed read leaves no key behind.
    RegCloseKey(key);
    testenv::DeleteKey(kScratchKey);
    ASSERT_EQ(read, ERROR_SUCCESS);
    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(buffer, &present, &dacl, &defaulted));
    ExpectCleanupDacl(dacl);
}
