#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace kestrava {

// A token bucket per source address, so that one source cannot make the UDP
// service answer more often than `rate` per second after a burst of `burst`.
// The table is bounded: a flood of spoofed sources costs at most one pruning
// pass or one clearing per new address. Not locked: one thread owns it.
struct PerIPRateLimiter {
    static constexpr std::size_t maxSources = 4'096;

    struct Bucket {
        double tokens = 0;
        std::uint64_t lastNs = 0;  // uptime clock of the last update
    };

    double rate = 1;   // tokens per second
    double burst = 1;  // bucket size
    std::unordered_map<std::uint32_t, Bucket> buckets;

    PerIPRateLimiter() = default;
    PerIPRateLimiter(double rate, double burst) : rate(rate), burst(burst) {}

    // Whether one more reply to `address` (host order) may go out now; takes a token if so.
    bool allow(std::uint32_t address, std::uint64_t nowNs);

    // Keeps the buckets updated within max(burst / rate, 1) seconds; empties
    // the table when that still leaves it full.
    void prune(std::uint64_t nowNs);
};

}  // namespace kestrava
