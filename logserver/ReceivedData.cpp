#include "ReceivedData.h"

#include "LogFile.h"

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const int kReceivedLevel = 5;

} // namespace

// The message already carries its sender's time stamp and tags: it goes into the file as it
// came, with CR LF added. While the server's logger is closed, or its level is below that of
// the kit's messages, messages are dropped.
int WriteReceived(const char* data, int length) {
    CLOGFile* logger = CLOGFile::Get(kLoggerName);
    if (logger->IsOpen() && !logger->IsFailed() && logger->ConfiguredLevel() >= kReceivedLevel)
        logger->WriteLine(kReceivedLevel, data);
    return 1;
}
