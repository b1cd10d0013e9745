#pragma once
#include <string>

namespace kestrava {

// The unit of a chart axis of rates, chosen by the axis' top, so that the
// labels and the unit written beside them agree: "0 500 1000" never sits
// under "Gbps", nor "1 G" beside "Mbps".
struct RateAxis {
    std::string unit = "Mbps";
    double mbpsPerUnit = 1;

    // kbps below 1 Mbps, Gbps from 1000 Mbps, else Mbps.
    static RateAxis forTop(double topMbps);
    // The value in the axis' unit, with no more decimals than it needs (up to two).
    std::string label(double mbps) const;
};

}  // namespace kestrava
