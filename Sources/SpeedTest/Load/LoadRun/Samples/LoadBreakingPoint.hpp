#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace kestrava {

// The moment the ramp first broke the network's limits.
struct LoadBreakingPoint {
    double t = 0;
    std::int64_t level = 0;
    std::string cause;

    friend bool operator==(const LoadBreakingPoint&, const LoadBreakingPoint&) = default;
};

// All three keys required.
void to_json(nlohmann::json& j, const LoadBreakingPoint& point);
void from_json(const nlohmann::json& j, LoadBreakingPoint& point);

}  // namespace kestrava
