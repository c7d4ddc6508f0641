// The main() of every GoogleTest program of the kit: it hands the support library GoogleTest's
// ways before any test runs, so that a failed set-up step fails the running test and TempDir()
// knows the test's name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Harness.h"

namespace {

void FailRunningTest(const std::string& text) { ADD_FAILURE() << text; }

std::string RunningTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "_" + info->name() : std::string();
}

} // namespace

int main(int argc, char** argv) {
    testenv::SetHarness(testenv::Harness{FailRunningTest, RunningTestName});
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
