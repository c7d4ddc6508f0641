/*
 * Runs the process's own log server for one test: leftover logs are cleared before StartLogger,
 * and stopped_ keeps the destructor from calling StopLogger again after Stop.
 */
#include "ServerRun.h"

#include "Quillmark.h"
#include "WaitUntil.h"

namespace servertest {

ServerRun::ServerRun(const wchar_t* stem, int force) : files_(stem), stopped_(false) { StartLogger(stem, force); }

ServerRun::~ServerRun() { Stop(); }

void ServerRun::Stop() {
    if (!stopped_)
        StopLogger();
    stopped_ = true;
}

bool ServerRun::WaitForLine(const std::string& line, size_t count, DWORD timeoutMs) const {
    return testenv::WaitUntil([&] { return files_.Count(line) >= count; }, timeoutMs);
}

} // namespace servertest
