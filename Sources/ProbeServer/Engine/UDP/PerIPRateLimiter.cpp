#include "ProbeServer/Engine/UDP/PerIPRateLimiter.hpp"

#include <algorithm>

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
    const double idleSeconds = std::max(rate > 0 ? burst / rate : 1.0, 1.0);
    const double idleNs = idleSeconds * 1e9;
    std::erase_if(buckets, [&](const auto& entry) {
        return !(static_cast<double>(nowNs - entry.second.lastNs) < idleNs);
    });
    if (buckets.size() > maxSources - 1) buckets.clear();
}

}  // namespace kestrava
