/*
 * Turns a count of failures in a row into a bounded wait.
 */
#include "RetryPause.h"

namespace {

const DWORD kFirstRetryPauseMs = 1000;
const DWORD kLongestRetryPauseMs = 32000;

} // namespace

DWORD RetryPause(unsigned int failures) {
    DWORD pause = kFirstRetryPauseMs;
    // Stopping at the bound keeps huge counts from overflowing `pause`; 3 failures double twice,
    // giving 4000.
    for (unsigned int i = 1; i < failures && pause < kLongestRetryPauseMs; ++i)
        pause *= 2;
    return pause < kLongestRetryPauseMs ? pause : kLongestRetryPauseMs;
}
