#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>

namespace kestrava::load {

// One interval's latency samples, in milliseconds.
struct LatencySummary {
    std::int64_t count = 0;
    double minMs = 0;
    double meanMs = 0;
    double p50Ms = 0;
    double p90Ms = 0;
    double p95Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;

    friend bool operator==(const LatencySummary&, const LatencySummary&) = default;
};

// Every member required when decoding.
void to_json(nlohmann::json& j, const LatencySummary& summary);
void from_json(const nlohmann::json& j, LatencySummary& summary);

}  // namespace kestrava::load
