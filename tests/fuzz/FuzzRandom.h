#pragma once

#include <cstdint>

// The fuzzer's random numbers: SplitMix64, so that one seed gives the same registry trees on every
// machine and with every compiler (the standard library's distributions are not pinned down).
class FuzzRandom {
public:
    explicit FuzzRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1; 0 when n is 0.
    std::uint32_t Below(std::uint32_t n) { return n ? static_cast<std::uint32_t>(Next() % n) : 0; }
    // low to high, both included.
    std::uint32_t Between(std::uint32_t low, std::uint32_t high) { return low + Below(high - low + 1); }
    bool Chance(std::uint32_t percent) { return Below(100) < percent; }

    // The seed of one iteration: iterations can be replayed alone.
    static std::uint64_t IterationSeed(std::uint64_t seed, std::uint64_t iteration) {
        FuzzRandom mix(seed ^ (iteration * 0xD1B54A32D192ED03ull));
        return mix.Next();
    }

private:
    std::uint64_t state_;
};
