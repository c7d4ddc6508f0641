#include "LogPipeName.h"

#include <stdio.h>
#include <wchar.h>

namespace {

const wchar_t kStandardName[] = L"\\\\.\\pipe\\HESK_Tavi_IP1";
const wchar_t kRunPrivateName[] = L"%s.%lu";

} // namespace

LogPipeName::LogPipeName() { wcscpy_s(text_, kCapacity, kStandardName); }

LogPipeName::LogPipeName(DWORD serverProcessId) {
    _snwprintf_s(text_, kCapacity, _TRUNCATE, kRunPrivateName, kStandardName,
                 static_cast<unsigned long>(serverProcessId));
}
