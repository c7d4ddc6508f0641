#include "LogScope.h"

#include "LogFile.h"

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kEntryLine[] = L">>[%s]";
const wchar_t kExitLine[] = L"<<[%s]";
const int kScopeLevel = 5;
const INT_PTR kMaxDepth = 100;

INT_PTR ReadDepth(DWORD slot) { return reinterpret_cast<INT_PTR>(TlsGetValue(slot)); }

// NOLINTNEXTLINE(performance-no-int-to-ptr): the slot holds a number, never an address
void StoreDepth(DWORD slot, INT_PTR depth) { TlsSetValue(slot, reinterpret_cast<void*>(depth)); }

} // namespace

// The depth changes even when the level keeps the lines out, so that indentation stays paired.
CLogScope::CLogScope(const wchar_t* name) : level_(kScopeLevel), name_(name) {
    CLOGFile* logger = CLOGFile::Get(kLoggerName);
    logger->LogW(kEntryLine, name_);
    INT_PTR depth = ReadDepth(logger->DepthSlot());
    if (depth < kMaxDepth)
        StoreDepth(logger->DepthSlot(), depth + 1);
}

CLogScope::~CLogScope() {
    CLOGFile* logger = CLOGFile::Get(kLoggerName);
    INT_PTR depth = ReadDepth(logger->DepthSlot());
    // A logger created anew inside the scope starts at zero, which must not turn negative.
    if (depth != 0)
        StoreDepth(logger->DepthSlot(), depth - 1);
    logger->LogExW(level_, kExitLine, name_);
}
