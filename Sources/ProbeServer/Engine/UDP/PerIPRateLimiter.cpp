#include "ProbeServer/Engine/UDP/PerIPRateLimiter.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {

bool PerIPRateLimiter::allow(std::uint32_t address, std::uint64_t nowNs) {
    if (buckets.size() > maxSources - 1 && !buckets.contains(address)) prune(nowNs);

    auto [it, inserted] = buckets.try_emplace(address, Bucket{burst, nowNs});
    Bucket& bucket = it->second;
    if (!inserted && bucket.lastNs < nowNs) {
        const double gained = static_cast<double>(nowNs - bucket.lastNs) / 1e9 * rate;
        bucket.tokens = std::min(burst, bucket.tokens + gained);
    }
    const bool allowed = bucket.tokens >= 1;
    if (allowed) bucket.tokens -= 1;
    bucket.lastNs = std::max(bucket.lastNs, nowNs);
    return allowed;
}

void PerIPRateLimiter::prune(std::uint64_t nowNs) {
    // A bucket is idle once it would have refilled completely. Without a rate
    // it never refills (burst / 0 is infinite), so none is idle; only a
    // meaningless 0 / 0 falls back to one second.
    const double refill = burst / rate;
    const double idleSeconds = std::isnan(refill) ? 1.0 : std::max(refill, 1.0);
    const double idleNs = idleSeconds * 1e9;
    std::erase_if(buckets, [&](const auto& entry) {
        return !(static_cast<double>(nowNs - entry.second.lastNs) < idleNs);
    });
    if (buckets.size() > maxSources - 1) buckets.clear();
}

}  // namespace kestrava
