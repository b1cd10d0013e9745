#include "ProbeServer/Engine/UDP/PerIPRateLimiter.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {

bool PerIPRateLimiter::take(Bucket& bucket, UptimeInstant now) const {
    if (bucket.last < now) {
        const double gained = secondsOf(now - bucket.last) * rate;
        bucket.tokens = std::min(burst, bucket.tokens + gained);
    }
    const bool allowed = bucket.tokens >= 1;
    if (allowed) bucket.tokens -= 1;
    bucket.last = std::max(bucket.last, now);
    return allowed;
}

bool PerIPRateLimiter::allow(std::uint32_t address, UptimeInstant now) {
    if (auto it = buckets.find(address); it != buckets.end()) return take(it->second, now);
    if (buckets.size() >= maxSources && now >= nextPrune) {
        prune(now);
        nextPrune = now + pruneInterval;
    }
    if (buckets.size() < maxSources) {
        // A newcomer starts with a full bucket and takes its first token.
        Bucket& bucket = buckets.emplace(address, Bucket{burst, now}).first->second;
        return take(bucket, now);
    }
    // Never a fresh burst for a new source while the table is full: that is
    // what a forged-source flood would live on.
    if (!sharedUsed) {
        shared = Bucket{burst, now};
        sharedUsed = true;
    }
    return take(shared, now);
}

void PerIPRateLimiter::prune(UptimeInstant now) {
    // A bucket is idle once it would have refilled completely. Without a rate
    // it never refills (burst / 0 is infinite), so none is idle; only a
    // meaningless 0 / 0 falls back to one second.
    const double refill = burst / rate;
    const double idleSeconds = std::isnan(refill) ? 1.0 : std::max(refill, 1.0);
    // Compared in floating point: an infinite idle time must stay infinite.
    using Fractional = std::chrono::duration<double, Duration::period>;
    const Fractional idle = std::chrono::duration<double>(idleSeconds);
    std::erase_if(buckets, [&](const auto& entry) {
        return !(Fractional(std::max(now - entry.second.last, Duration::zero())) < idle);
    });
}

}  // namespace kestrava
