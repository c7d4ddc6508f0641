/*
 * Checks that testenv::RegistryValueGuard puts a registry key back as it was once the guard is
 * destroyed. Each test holds the guard in an inner block, changes the registry there and checks
 * the result after the closing brace, because the restoring happens when the guard goes out of
 * scope. Stored reads values with the Windows API, independently of the guard.
 */
#include "RegistryValueGuard.h"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Owners.h"
#include "Registry.h"

namespace {

// A key of this test's own under HKEY_CURRENT_USER, gone before and after each test.
class RegistryValueGuardTest : public ::testing::Test {
protected:
    // The process id in the name keeps two runs at the same time from deleting each other's key.
    RegistryValueGuardTest() : key_(L"Software\\KitTest\\Guard" + std::to_wstring(GetCurrentProcessId())) {}
    void SetUp() override { testenv::DeleteKey(key_, HKEY_CURRENT_USER); }
    void TearDown() override { testenv::DeleteKey(key_, HKEY_CURRENT_USER); }

    // The value's type and bytes; REG_NONE when it is missing.
    std::pair<DWORD, std::vector<BYTE>> Stored(const wchar_t* name) const {
        testenv::KeyOwner key;
        DWORD type = REG_NONE, size = 0;
        std::vector<BYTE> data;
        // With no buffer, this query yields just the type and the byte count. A missing key and a
        // missing value both end here as REG_NONE with no bytes.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS ||
            RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return {REG_NONE, data};
        data.resize(size);
        RegQueryValueExW(key.Get(), name, nullptr, &type, data.data(), &size);
        return {type, data};
    }

    const std::wstring key_;
};

TEST_F(RegistryValueGuardTest, AKeyThatWasMissingGoesAgainWithWhatWasMadeBelowIt) {
    {
        testenv::RegistryValueGuard guard(HKEY_CURRENT_USER, key_, {L"LogLevel"});
        EXPECT_FALSE(guard.KeyExists());
        EXPECT_TRUE(guard.Set(L"LogLevel", 7));
        // RegDeleteKeyW refuses a key that has subkeys, so the check after the block needs the
        // whole tree to be removed.
        testenv::MakeKey(key_ + L"\\Below", HKEY_CURRENT_USER);
        EXPECT_TRUE(guard.KeyExists());
    }
    EXPECT_FALSE(testenv::KeyExists(key_, HKEY_CURRENT_USER));
}

TEST_F(RegistryValueGuardTest, ValuesComeBackWithTheirTypeAndBytesAndMissingOnesGoAgain) {
    const std::wstring text = L"kept as text";
    testenv::SetString(key_, L"LogLevel", text, HKEY_CURRENT_USER);
    testenv::SetString(key_, L"Other", L"not guarded", HKEY_CURRENT_USER);
    const auto before = Stored(L"LogLevel");
    {
        testenv::RegistryValueGuard guard(HKEY_CURRENT_USER, key_, {L"LogLevel", L"LogEnable"});
        guard.Set(L"LogLevel", 3);
        guard.Set(L"LogEnable", 0);
        // Shows the text was really replaced, so the comparison after the block can't pass on an
        // untouched value.
        EXPECT_EQ(Stored(L"LogLevel").first, static_cast<DWORD>(REG_DWORD));
    }
    EXPECT_EQ(Stored(L"LogLevel"), before);
    EXPECT_EQ(Stored(L"LogEnable").first, static_cast<DWORD>(REG_NONE));
    EXPECT_TRUE(testenv::ValueExists(key_, L"Other", HKEY_CURRENT_USER));
}

TEST_F(RegistryValueGuardTest, AKeyRemovedWhileGuardedComesBackWithItsValues) {
    testenv::SetDword(key_, L"LogEnable", 1, HKEY_CURRENT_USER);
    {
        testenv::RegistryValueGuard guard(HKEY_CURRENT_USER, key_, {L"LogEnable"});
        guard.RemoveKey();
        EXPECT_FALSE(guard.KeyExists());
    }
    // Stored gives REG_NONE if the key or the value is missing, so REG_DWORD shows that both are
    // back.
    EXPECT_EQ(Stored(L"LogEnable").first, static_cast<DWORD>(REG_DWORD));
}

} // namespace
