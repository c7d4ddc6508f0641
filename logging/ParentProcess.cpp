#include "ParentProcess.h"

#include <tlhelp32.h>

#include "OwnedHandle.h"

namespace {

// The parent's id as the system recorded it when this process was created.
DWORD RecordedParentId() {
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid())
        return 0;
    DWORD self = GetCurrentProcessId();
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
        if (entry.th32ProcessID == self)
            return entry.th32ParentProcessID;
    return 0;
}

// The process of that id is still the one that started this process: it began before it. A
// process this one may not query (another user's) is taken as it is.
bool IsStillTheParent(DWORD processId) {
    OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process.IsValid())
        return GetLastError() == ERROR_ACCESS_DENIED;
    FILETIME parentStart, selfStart, unused1, unused2, unused3;
    if (!GetProcessTimes(process.Get(), &parentStart, &unused1, &unused2, &unused3) ||
        !GetProcessTimes(GetCurrentProcess(), &selfStart, &unused1, &unused2, &unused3))
        return false;
    return CompareFileTime(&parentStart, &selfStart) <= 0;
}

} // namespace

DWORD ParentProcessId() {
    DWORD parent = RecordedParentId();
    return parent != 0 && IsStillTheParent(parent) ? parent : 0;
}
