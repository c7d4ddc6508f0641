/*
 * Turns a seed and a round number into the full plan of that round, before anything runs. One
 * generator feeds all the draws in sequence, first the scripts with their messages and endings,
 * then the flood, the well-behaved clients and the messages through the stop. Adding, removing or
 * moving a draw therefore changes what comes after it for the same seed.
 */
#include "RoundPlan.h"

#include <random>

namespace pipefuzz {

namespace {

const size_t kCap = 1048576;            // the server's longest line
const size_t kLongestKitLine = 2047;    // the longest line a logger of the kit sends
const size_t kPendingWrite = 65536;     // a message this long is still in flight when its writer goes
const char kLineBreakers[] = {'\0', '\r', '\n'};
// A line of the kit's own loggers, to be forged behind a line break.
const char kForgedKitLine[] = "09:15:02:042,[t:0x1F4C] : client 1 line 0 [L=5][M=PRE_INST_CLN]";

class Draw {
public:
    // Seeding from both numbers lets a single round be replayed without the ones before it. The
    // sequence must stay declared ahead of the generator, which is initialised from it.
    Draw(unsigned int seed, unsigned int round) : sequence_{seed, round}, rng_(sequence_) {}
    // Both ends are included, so Between(1, 2) gives 1 or 2. The low end must not exceed the high
    // one.
    size_t Between(size_t low, size_t high) { return low + rng_() % (high - low + 1); }
    bool Chance(unsigned int percent) { return rng_() % 100 < percent; }

    // Mostly printable text, with NUL, CR, LF and 8-bit bytes mixed in.
    std::string Bytes(size_t length) {
        std::string bytes(length, ' ');
        for (char& byte : bytes) {
            // Of 100 kinds, 0 to 9 give a line breaker, 10 to 17 any byte value and the other 82 a
            // character from space (32) to tilde (126).
            unsigned int kind = rng_() % 100;
            if (kind < 10)
                byte = kLineBreakers[rng_() % sizeof kLineBreakers];
            else if (kind < 18)
                byte = static_cast<char>(rng_() % 256);
            else
                byte = static_cast<char>(' ' + rng_() % 95);
        }
        return bytes;
    }

private:
    std::seed_seq sequence_;
    std::mt19937 rng_;
};

// One hostile message: its kind is drawn first, then its bytes.
std::string Message(Draw& draw) {
    unsigned int kind = static_cast<unsigned int>(draw.Between(0, 99));
    if (kind < 8)
        return std::string();
    if (kind < 43)
        return draw.Bytes(draw.Between(1, 64));
    // Indexes 1 and 2 pick CR or LF, never the NUL at 0, so the forged line always follows a real
    // line break.
    if (kind < 53)
        return draw.Bytes(draw.Between(0, 8)) + kLineBreakers[draw.Between(1, 2)] + kForgedKitLine;
    if (kind < 78)
        return draw.Bytes(draw.Between(65, kLongestKitLine));
    if (kind < 83)
        return draw.Bytes(draw.Between(kLongestKitLine - 1, kLongestKitLine + 3));
    if (kind < 95)
        return draw.Bytes(draw.Between(kLongestKitLine + 1, 200000));
    if (kind < 97)
        return draw.Bytes(draw.Between(kCap - 1, kCap + 1));
    return draw.Bytes(draw.Between(kCap + 1, kCap + 512 * 1024));
}

HostileScript Script(Draw& draw) {
    HostileScript script;
    size_t count = draw.Between(0, 24);
    for (size_t i = 0; i < count; ++i)
        script.messages.push_back(Message(draw));
    unsigned int ending = static_cast<unsigned int>(draw.Between(0, 99));
    // Half of the scripts close, 20 in 100 drop a message and 30 in 100 sit.
    script.ending = ending < 50 ? Ending::kClose : ending < 70 ? Ending::kDropMidMessage : Ending::kSit;
    if (script.ending == Ending::kDropMidMessage)
        script.dropped = draw.Bytes(draw.Between(kPendingWrite, 8 * kPendingWrite));
    return script;
}

} // namespace

RoundPlan MakeRoundPlan(unsigned int seed, unsigned int round) {
    Draw draw(seed, round);
    RoundPlan plan;
    size_t scripts = draw.Between(4, 12);
    for (size_t i = 0; i < scripts; ++i)
        plan.scripts.push_back(Script(draw));
    unsigned int flood = static_cast<unsigned int>(draw.Between(0, 99));
    // 30 in 100 rounds have no flood, 50 have 20 to 120 connections and 20 have 150 to 250.
    plan.flood = flood < 30 ? 0 : flood < 80 ? draw.Between(20, 120) : draw.Between(150, 250);
    for (size_t i = 0; i < plan.flood; ++i)
        plan.floodMessages.push_back(draw.Bytes(draw.Between(0, 64)));
    // There are at least two clients, so the round can take the line count of its last client from
    // the first entry.
    size_t good = draw.Between(2, 4);
    for (size_t i = 0; i < good; ++i)
        plan.goodLines.push_back(static_cast<int>(draw.Between(20, 200)));
    plan.sittersThroughStop = draw.Chance(50);
    size_t throughStop = draw.Between(0, 3);
    for (size_t i = 0; i < throughStop; ++i)
        plan.throughStop.push_back(draw.Bytes(draw.Between(kPendingWrite, 4 * kCap)));
    return plan;
}

} // namespace pipefuzz
