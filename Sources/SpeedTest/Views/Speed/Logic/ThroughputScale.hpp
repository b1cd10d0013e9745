#pragma once
#include "SpeedTest/Model/Live/LiveSpeedState.hpp"

#include <string>
#include <vector>

namespace kestrava {

// The axes of the throughput chart: seconds from the first point's whole
// second for at least 10 s, and 0 to 115 % of the fastest rate (100 with
// nothing to show). Rates that are not finite are left out.
struct ThroughputScale {
    double xLower = 0;
    double xUpper = 10;
    double yMax = 100;

    static ThroughputScale make(const std::vector<ThroughputPoint>& points, double elapsed);
    // "12 s".
    static std::string xLabel(double seconds);
};

}  // namespace kestrava
