#pragma once
#include <nlohmann/json_fwd.hpp>

namespace kestrava {

// A run of at least 3 consecutive load seconds below half the requested rate.
struct LoadRateDrop {
    double start = 0;
    double end = 0;
    double minMbps = 0;
    double meanMbps = 0;

    // A run of three one-second samples lasts 3.
    double duration() const { return end - start + 1; }

    friend bool operator==(const LoadRateDrop&, const LoadRateDrop&) = default;
};

// All four keys required.
void to_json(nlohmann::json& j, const LoadRateDrop& drop);
void from_json(const nlohmann::json& j, LoadRateDrop& drop);

}  // namespace kestrava
