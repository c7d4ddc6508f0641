/*
 * Keeps the process-wide Harness that problem reports and test name queries go through.
 */
#include "Harness.h"

#include <cstdio>

namespace testenv {

namespace {

void PrintProblem(const std::string& text) { std::fprintf(stderr, "problem: %s\n", text.c_str()); }

std::string NoTestName() { return std::string(); }

// Built on first use, so the defaults already serve calls made during static initialisation.
Harness& Current() {
    static Harness harness = {PrintProblem, NoTestName};
    return harness;
}

} // namespace

void SetHarness(const Harness& harness) { Current() = harness; }

void ReportProblem(const std::string& text) { Current().reportProblem(text); }

std::string CurrentTestName() { return Current().currentTestName(); }

} // namespace testenv
