/*
 * Checks that problems in the support library reach GoogleTest as failures and that the temporary
 * folder carries the running test's name.
 */
#include "Harness.h"

#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "Files.h"
#include "Paths.h"

namespace {

// A failed set-up step of the support library fails the running test.
TEST(Harness, AProblemFailsTheRunningTest) {
    // Passes only if the statement raises exactly one non-fatal failure containing the text.
    EXPECT_NONFATAL_FAILURE(testenv::ReportProblem("the problem's text"), "the problem's text");
    // Windows forbids | and < in file names, so the file cannot be opened.
    EXPECT_NONFATAL_FAILURE(testenv::WriteFile(L"C:\\kit|test<name>.txt", "x"), "cannot write C:\\kit|test<name>.txt");
}

TEST(Harness, TheTemporaryFolderIsNamedAfterTheTest) {
    EXPECT_EQ(testenv::CurrentTestName(), "Harness_TheTemporaryFolderIsNamedAfterTheTest");
    const std::wstring folder = testenv::TempDir();
    EXPECT_NE(folder.find(L"\\kittest_Harness_TheTemporaryFolderIsNamedAfterTheTest"), std::wstring::npos);
    EXPECT_TRUE(testenv::Exists(folder));
    testenv::RemoveTree(folder);
}

} // namespace
