/*
 * Turns a child's result and the presence of a log line into GoogleTest results and matchers,
 * which a test can use directly in its assertions.
 */
#include "GtestSupport.h"

#include "Text.h"

namespace testenv {

::testing::Matcher<const std::vector<std::string>&> HasLineIf(bool present, const std::string& line) {
    if (present)
        return ::testing::Contains(line);
    return ::testing::Not(::testing::Contains(line));
}

::testing::AssertionResult Finished(const ChildResult& run) {
    if (run.started && !run.timedOut)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    // Checked first: without a start there is no output to show, only the error code.
    if (!run.started)
        return failure << "the program did not start, error " << run.startError;
    failure << "the program did not end in time; its output:\n" << run.standardOutput;
    // Debugger texts are wide and the message is bytes, hence Narrow.
    for (const std::wstring& text : run.debugOutput)
        failure << "\n(debugger output) " << Narrow(text);
    return failure;
}

} // namespace testenv
