#pragma once

#include <string>

// What the support code needs from the framework that runs it: where a failed step of a test's
// set-up goes (a file that could not be written, an environment variable that is not set) and the
// name of the running test. A GoogleTest program gets both from test_support_gtest, whose main()
// plugs them in; the demo, the benchmarks and the fuzzers run with the defaults: problems go to
// the standard error and there is no test name.
namespace testenv {

struct Harness {
    void (*reportProblem)(const std::string& text);
    std::string (*currentTestName)();  // empty between tests
};

void SetHarness(const Harness& harness);

void ReportProblem(const std::string& text);
std::string CurrentTestName();

} // namespace testenv
