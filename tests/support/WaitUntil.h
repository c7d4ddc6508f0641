#pragma once

#include <windows.h>

#include <functional>

// For conditions that no event announces (a line in a file, a pipe instance waiting): asks `done`
// after pauses growing from 1 ms to `pollMs` until it holds or `patienceMs` have passed, and
// returns its last answer.
namespace testenv {

const DWORD kDefaultPollMs = 50;
bool WaitUntil(const std::function<bool()>& done, DWORD patienceMs, DWORD pollMs = kDefaultPollMs);

} // namespace testenv
