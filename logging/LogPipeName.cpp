#include "LogPipeName.h"

#include <stdio.h>
#include <wchar.h>

#include "KitNames.h"

namespace {

const wchar_t kRunPrivateName[] = L"%s.%lu";

} // namespace

LogPipeName::LogPipeName() { wcscpy_s(text_, kCapacity, kLogPipeName); }

LogPipeName::LogPipeName(DWORD serverProcessId) {
    _snwprintf_s(text_, kCapacity, _TRUNCATE, kRunPrivateName, kLogPipeName,
                 static_cast<unsigned long>(serverProcessId));
}
