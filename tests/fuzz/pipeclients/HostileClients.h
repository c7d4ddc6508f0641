#pragma once

#include <windows.h>

#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ExpectedLines.h"
#include "RoundPlan.h"

// The hostile part of a round: every script on a thread of its own and the flood of connections
// on another, all at once. What was sent whole, and what went mid-message, is reported to the
// expected lines as it happens.
namespace pipefuzz {

struct HostileFigures {
    size_t connections = 0;
    size_t messagesWhole = 0;
    size_t messagesDropped = 0;
    unsigned long long bytes = 0;
    size_t refused = 0;  // flood connections that found every instance busy for too long
    size_t throughStop = 0;  // messages still being written when the server stopped
};

class HostileClients {
public:
    HostileClients(const RoundPlan& plan, ExpectedLines& expected);
    ~HostileClients();  // waits for its threads and closes what is still open

    void Start();
    void WaitForScripts();   // every script and the flood are through; the quiet ones sit on
    void ReleaseSitters();
    // Connects for each of the plan's messages through the stop and starts writing it; then,
    // once the server has stopped, waits for the writes to end (whole or not, their lines may
    // stand in the file or not).
    void StartThroughStop();
    void FinishThroughStop();
    HostileFigures Figures() const;
    std::vector<std::string> Faults() const;

private:
    HostileClients(const HostileClients&);
    HostileClients& operator=(const HostileClients&);

    void RunScript(const HostileScript& script);
    void RunFlood();
    bool WriteWhole(HANDLE pipe, bool overlapped, const std::string& message);
    void WriteAndGo(HANDLE pipe, const std::string& message);
    void Sent(const std::string& message, bool whole);
    void Fault(const std::string& text);

    const RoundPlan& plan_;
    ExpectedLines& expected_;
    std::vector<std::thread> threads_;
    mutable std::mutex lock_;
    std::vector<HANDLE> sitters_;
    struct PendingWrite {
        HANDLE pipe;
        HANDLE completed;
        OVERLAPPED operation;
        const std::string* message;
    };
    std::list<PendingWrite> pending_;  // a list: the system writes into each OVERLAPPED where it stands
    HostileFigures figures_;
    std::vector<std::string> faults_;
};

} // namespace pipefuzz
