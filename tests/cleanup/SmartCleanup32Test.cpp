/*
 * Puts the same product name under the uninstall keys of both registry views, runs
 * TaviSmartCleanUp once and checks that the first entry is removed and logged while the second
 * stays. The product folders go first, so that no installed program speaks for the entry.
 */
#include "SmartCleanup.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CleanupTestSupport.h"
#include "InstallerKeys.h"
#include "ProductPlaces.h"
#include "Registry.h"

// The 32-bit build's cleanup runs on 32-bit Windows, where there is only one registry view.

using cleanuptest::N;
using ::testing::Contains;
using ::testing::Not;

TEST(SmartCleanup32, HasNoPassOverThe32BitViewsUninstallKey) {
    testenv::RemoveProductFolders();
    const std::wstring entry = std::wstring(testenv::kUninstallKey) + L"\\{D0000000-1111-4222-8333-000000000002}";
    const std::wstring wowEntry =
        std::wstring(testenv::kWow64UninstallKey) + L"\\{D0000000-1111-4222-8333-000000000003}";
    testenv::SetString(entry, L"DisplayName", L"Orvane(R) Tavi");
    testenv::SetString(wowEntry, L"DisplayName", L"Orvane(R) Tavi");

    qor::TaviCleanUp cleanUp;
    cleanuptest::OwnLog log;
    qor::TaviSmartCleanUp(cleanUp);
    std::vector<std::string> lines = log.Messages();

    EXPECT_FALSE(testenv::KeyExists(entry));
    EXPECT_THAT(lines, Contains("Bad TaviUninstallGUID:(D) " + N(entry)));
    EXPECT_TRUE(testenv::KeyExists(wowEntry));
    EXPECT_THAT(lines, Not(Contains("Checking: " + N(testenv::kWow64UninstallKey))));
    // Ends up with the last line that starts with the 10 characters of "Checking: ", to show that
    // the plain uninstall key's pass closes the run.
    std::string lastPass;
    for (const std::string& line : lines)
        if (line.compare(0, 10, "Checking: ") == 0)
            lastPass = line;
    EXPECT_EQ(lastPass, "Checking: " + N(testenv::kUninstallKey));
    testenv::DeleteKey(entry);
    testenv::DeleteKey(wowEntry);
}
