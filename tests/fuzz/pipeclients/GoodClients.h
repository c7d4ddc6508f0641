#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ExpectedLines.h"

// The well-behaved clients of a round: the tests' log client in its "log" mode, a real kit
// logger in a process of its own. A client that finds every instance busy at its first line
// writes its own file instead and ends with "no pipe"; it is started again until it gets
// through, so that every client's lines are owed to the server's file.
namespace pipefuzz {

class GoodClients {
public:
    explicit GoodClients(ExpectedLines& expected);
    ~GoodClients();

    void Start(int client, int lines);  // on a thread of its own
    void WaitAll();
    // Runs one client to its end on this thread; false (with a fault) unless it got through.
    bool Run(int client, int lines);
    std::vector<std::string> Faults() const { return faults_; }
    size_t Attempts() const { return attempts_; }

private:
    GoodClients(const GoodClients&);
    GoodClients& operator=(const GoodClients&);

    ExpectedLines& expected_;
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::vector<std::string> faults_;
    size_t attempts_;
};

} // namespace pipefuzz
