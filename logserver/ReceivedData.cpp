#include "ReceivedData.h"

#include "LogFile.h"

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const int kReceivedLevel = 5;

} // namespace

// The message already carries its sender's time stamp and tags: its line goes into the file as
// it came, all `length` bytes of it, with CR LF added; an empty message makes no line. While the
// server's logger is closed, or its level is below that of the kit's messages, messages are
// dropped.
int WriteReceived(const char* data, int length) {
    if (length <= 0)
        return 1;
    CLOGFile* logger = CLOGFile::Get(kLoggerName);
    if (logger->IsOpen() && !logger->IsFailed() && logger->ConfiguredLevel() >= kReceivedLevel)
        logger->WriteBareLine(data, static_cast<size_t>(length));
    return 1;
}
