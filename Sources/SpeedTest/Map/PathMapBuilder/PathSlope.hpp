#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "SpeedTest/Map/PathMap/PathMap.hpp"

namespace kestrava {

// How many unmanaged switches lie on a wired path, from the growth of the
// round trip with the packet size: each store-and-forward hop adds the time
// of one more serialisation of every byte.
struct PathSlope {
    PathSlope() = delete;

    struct Fit {
        double slope = 0;
        double residual = 0;  // mean absolute deviation from the line
    };

    static constexpr std::size_t minSamplesPerSize = 12;
    static constexpr std::size_t minSizes = 4;
    static constexpr int minSpanBytes = 800;
    static constexpr double nsPerByteFactor = 16'000;  // 16,000 / Mbit/s: one byte out and back
    static constexpr double midpointWeight = 0.5;
    static constexpr double referenceSpanBytes = 1408;
    static constexpr double residualFraction = 0.15;
    static constexpr double roundingTolerance = 0.3;
    static constexpr double speedDifferenceMbps = 1;

    // Least squares of y over x.
    static Fit fit(const std::vector<std::pair<double, double>>& points);
    // Round trips in nanoseconds by packet size, in any order.
    static std::optional<PathMap::WiredEstimate> estimate(const std::map<int, std::vector<std::uint64_t>>& samples,
                                                          std::optional<double> macLinkMbps,
                                                          std::optional<double> probeLinkMbps);
};

}  // namespace kestrava
