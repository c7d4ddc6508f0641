#include "SmartCleanup.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CleanupTestSupport.h"

// The 32-bit build's cleanup runs on 32-bit Windows, where there is only one registry view.

using cleanuptest::N;

TEST(SmartCleanup32, HasNoPassOverThe32BitViewsUninstallKey) {
    cleanuptest::RemoveAllProductFolders();
    const std::wstring entry = std::wstring(cleanuptest::kUninstallKey) + L"\\{D0000000-1111-4222-8333-000000000002}";
    const std::wstring wowEntry =
        std::wstring(cleanuptest::kWow64UninstallKey) + L"\\{D0000000-1111-4222-8333-000000000003}";
    cleanuptest::SetString(entry, L"DisplayName", L"Orvane(R) Tavi");
    cleanuptest::SetString(wowEntry, L"DisplayName", L"Orvane(R) Tavi");

    qor::TaviCleanUp cleanUp;
    cleanuptest::OwnLog log;
    qor::TaviSmartCleanUp(cleanUp);
    std::vector<std::string> lines = log.Messages();

    EXPECT_FALSE(cleanuptest::KeyExists(entry));
    EXPECT_TRUE(cleanuptest::Contains(lines, "Bad TaviUninstallGUID:(D) " + N(entry)));
    EXPECT_TRUE(cleanuptest::KeyExists(wowEntry));
    EXPECT_FALSE(cleanuptest::Contains(lines, "Checking: " + N(cleanuptest::kWow64UninstallKey)));
    std::string lastPass;
    for (const std::string& line : lines)
        if (line.compare(0, 10, "Checking: ") == 0)
            lastPass = line;
    EXPECT_EQ(lastPass, "Checking: " + N(cleanuptest::kUninstallKey));
    cleanuptest::DeleteKey(entry);
    cleanuptest::DeleteKey(wowEntry);
}
