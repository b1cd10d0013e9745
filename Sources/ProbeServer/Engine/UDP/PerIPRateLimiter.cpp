#include "ProbeServer/Engine/UDP/PerIPRateLimiter.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {

bool PerIPRateLimiter::take(Bucket& bucket, std::uint64_t nowNs) const {
    if (bucket.lastNs < nowNs) {
        const double gained = static_cast<double>(nowNs - bucket.lastNs) / 1e9 * rate;
        bucket.tokens = std::min(burst, bucket.tokens + gained);
    }
    const bool allowed = bucket.tokens >= 1;
    if (allowed) bucket.tokens -= 1;
    bucket.lastNs = std::max(bucket.lastNs, nowNs);
    return allowed;
}

bool PerIPRateLimiter::allow(std::uint32_t address, std::uint64_t nowNs) {
    if (auto it = buckets.find(address); it != buckets.end()) return take(it->second, nowNs);
    if (buckets.size() >= maxSources && nowNs >= nextPruneNs) {
        prune(nowNs);
        nextPruneNs = nowNs + pruneIntervalNs;
    }
    if (buckets.size() < maxSources) {
        // A newcomer starts with a full bucket and takes its first token.
        Bucket& bucket = buckets.emplace(address, Bucket{burst, nowNs}).first->second;
        return take(bucket, nowNs);
    }
    // Never a fresh burst for a new source while the table is full: that is
    // what a forged-source flood would live on.
    if (!sharedUsed) {
        shared = Bucket{burst, nowNs};
        sharedUsed = true;
    }
    return take(shared, nowNs);
}

void PerIPRateLimiter::prune(std::uint64_t nowNs) {
    // A bucket is idle once it would have refilled completely. Without a rate
    // it never refills (burst / 0 is infinite), so none is idle; only a
    // meaningless 0 / 0 falls back to one second.
    const double refill = burst / rate;
    const double idleSeconds = std::isnan(refill) ? 1.0 : std::max(refill, 1.0);
    const double idleNs = idleSeconds * 1e9;
    std::erase_if(buckets, [&](const auto& entry) {
        return !(static_cast<double>(nowNs - std::min(nowNs, entry.second.lastNs)) < idleNs);
    });
}

}  // namespace kestrava
