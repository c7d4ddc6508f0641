#pragma once

#include <windows.h>

// The log server's pipe, as every logger of the kit opens it.
namespace testenv {

extern const wchar_t kPipeName[];

// True once an instance of the pipe waits for a client.
bool WaitForPipe(DWORD patienceMs);

} // namespace testenv
