#pragma once

#include <stddef.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

// What the server's file may and must hold after a round of the pipe-client fuzzer: its header,
// the server's own lines, every line of the kit's loggers exactly once and in order, and the
// hostile messages as the server must render them; nothing else.
namespace pipefuzz {

// The line the server must write for a received message: its bytes with NUL, CR and LF shown
// as '?', cut at the 1 MiB cap with " [cut at 1048576 of N bytes]". False for an empty
// message, which writes no line.
bool RenderedLine(const std::string& message, std::string& line);

class ExpectedLines {
public:
    // Thread-safe: the hostile clients report as they go.
    void ExpectHostile(const std::string& message);  // sent whole: its line exactly once
    void AllowHostile(const std::string& message);   // writer went mid-message: once or not at all
    void ExpectGoodClient(int client, int lines);    // "client N hello", then "client N line 0".. -1

    struct Result {
        std::vector<std::string> faults;
        size_t missing = 0;  // lines that must come and are not there (yet)
        size_t goodLines = 0;
        size_t hostileLines = 0;
        size_t serverLines = 0;
    };
    // With `final`, every line still missing is a fault too.
    Result Check(const std::vector<std::string>& lines, bool final) const;

private:
    mutable std::mutex lock_;
    std::map<std::string, int> expected_;
    std::map<std::string, int> allowed_;
    std::map<int, int> goodClients_;
};

} // namespace pipefuzz
