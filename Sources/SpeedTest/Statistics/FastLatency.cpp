#include "SpeedTest/Statistics/FastLatency.hpp"

#include "SpeedTest/Statistics/SpeedMath.hpp"

namespace kestrava {

namespace {

int totalCount(const FastLatency::Samples& samples) {
    std::size_t n = 0;
    for (const auto& [connection, values] : samples) n += values.size();
    return static_cast<int>(n);
}

std::optional<double> smallestPercentile(const FastLatency::Samples& samples, double p, std::size_t minSamples) {
    std::optional<double> best;
    for (const auto& [connection, values] : samples) {
        if (values.size() < minSamples) continue;
        auto v = SpeedMath::percentile(values, p);
        if (v && (!best || *v < *best)) best = v;
    }
    return best;
}

}  // namespace

FastLatency::Figure FastLatency::unloaded(const Samples& samples) {
    return {smallestPercentile(samples, 0.1, 0), totalCount(samples)};
}

FastLatency::Figure FastLatency::loaded(const Samples& samples) {
    auto ms = smallestPercentile(samples, 0.75, 5);
    if (!ms) ms = smallestPercentile(samples, 0.75, 0);
    return {ms, totalCount(samples)};
}

}  // namespace kestrava
