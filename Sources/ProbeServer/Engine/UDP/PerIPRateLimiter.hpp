#pragma once
#include "Platform/UptimeClock.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace kestrava {

// A token bucket per source address, so that one source cannot make the UDP
// service answer more often than `rate` per second after a burst of `burst`.
// The table is bounded: when it is full and no bucket has gone idle, new
// sources share one bucket of the same size until old ones age out, so a
// flood of forged sources gets no more than one source's allowance on top of
// the table's, while the known sources keep theirs. Not locked: one thread owns it.
struct PerIPRateLimiter {
    static constexpr std::size_t defaultMaxSources = 4'096;
    // A full table is searched for idle buckets at most this often.
    static constexpr Duration pruneInterval = std::chrono::milliseconds(100);

    struct Bucket {
        double tokens = 0;
        UptimeInstant last{};  // the last update
    };

    double rate = 1;   // tokens per second
    double burst = 1;  // bucket size
    std::size_t maxSources = defaultMaxSources;
    std::unordered_map<std::uint32_t, Bucket> buckets;
    // The bucket of the sources that found the table full.
    Bucket shared;
    bool sharedUsed = false;
    UptimeInstant nextPrune{};

    PerIPRateLimiter() = default;
    PerIPRateLimiter(double rate, double burst, std::size_t maxSources = defaultMaxSources)
        : rate(rate), burst(burst), maxSources(maxSources < 1 ? 1 : maxSources) {}

    // Whether one more reply to `address` (host order) may go out now; takes a token if so.
    bool allow(std::uint32_t address, UptimeInstant now);

    // Drops the buckets not updated within max(burst / rate, 1) seconds.
    void prune(UptimeInstant now);

private:
    bool take(Bucket& bucket, UptimeInstant now) const;
};

}  // namespace kestrava
