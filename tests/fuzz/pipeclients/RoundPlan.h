#pragma once

#include <stddef.h>

#include <string>
#include <vector>

// What one round of the pipe-client fuzzer does, drawn from its seed: hostile connections with
// the messages they send and how they end, a flood of connections at once, the kit's own
// loggers (well-behaved clients) with the number of lines each logs, and messages still being
// written when the server stops.
namespace pipefuzz {

enum class Ending {
    kClose,           // closes its end after its last message
    kDropMidMessage,  // starts one more long message and goes before it is through
    kSit,             // stays connected and quiet until the round ends
};

struct HostileScript {
    std::vector<std::string> messages;
    Ending ending;
    std::string dropped;  // kDropMidMessage: the message it is writing when it goes
};

struct RoundPlan {
    std::vector<HostileScript> scripts;   // each on a thread of its own, all at once
    size_t flood;                         // connections opened at once, each sending one message
    std::vector<std::string> floodMessages;
    std::vector<int> goodLines;           // per well-behaved client: how many lines it logs
    bool sittersThroughStop;              // the quiet connections stay until the server stops
    std::vector<std::string> throughStop; // long messages whose writing the stop interrupts
};

// The plan of round `round` of the run with `seed`; the same arguments give the same plan.
// Some messages go past the server's cap; each of those costs about half a second under Wine.
RoundPlan MakeRoundPlan(unsigned int seed, unsigned int round);

} // namespace pipefuzz
