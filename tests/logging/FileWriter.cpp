// A second program appending to a log file: it opens the kit's logger with the cleanup tool's
// profile on the file given (a stem holding ":\" is the file's full path), waits for the named
// event (releasing the semaphore "<go event>.ready" once its file is open), then logs <count>
// lines of the given shape "client <writer> line <i> ..." (see ClientLines.h) as fast as it can.
//   log_file_writer <file> <writer> <count> <shortest> <longest> <go event>
// Exit codes: 0 done, 2 bad arguments, 3 the file could not be opened, 5 no event.
#include <windows.h>
#include <shellapi.h>

#include <stdlib.h>

#include <string>

#include "ClientLines.h"
#include "LogFile.h"

namespace {

enum ExitCode { kDone = 0, kUsage = 2, kNoFile = 3, kNoEvent = 5 };

int Run(wchar_t** argv, int argc) {
    if (argc < 7)
        return kUsage;
    int writer = _wtoi(argv[2]);
    int count = _wtoi(argv[3]);
    clientlines::Shape shape = {static_cast<size_t>(_wtoi(argv[4])), static_cast<size_t>(_wtoi(argv[5]))};
    CLOGFile* logger = CLOGFile::Get(argv[1]);
    if (!logger->IsOpen() || logger->IsPipeMode())
        return kNoFile;
    HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, argv[6]);
    if (!go)
        return kNoEvent;
    HANDLE ready = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, (std::wstring(argv[6]) + L".ready").c_str());
    if (ready) {
        ReleaseSemaphore(ready, 1, nullptr);
        CloseHandle(ready);
    }
    WaitForSingleObject(go, INFINITE);
    CloseHandle(go);
    for (int index = 0; index < count; ++index)
        logger->LogA("%s", clientlines::Line(writer, index, shape).c_str());
    return kDone;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return kUsage;
    int result = Run(argv, argc);
    LocalFree(argv);
    return result;
}
