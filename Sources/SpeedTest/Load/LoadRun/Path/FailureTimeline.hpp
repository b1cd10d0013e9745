#pragma once
#include <vector>

#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"

namespace kestrava::detail {

// The failures of the load seconds stamped with when they most likely began:
// connect and accept time-outs 5 s, stalls 10 s before the second that
// counted them. Prefix sums answer "how many in (after, through]".
struct FailureTimeline {
    struct Totals {
        double opening = 0;
        double drops = 0;
        double local = 0;
        friend bool operator==(const Totals&, const Totals&) = default;
    };

    std::vector<double> times;
    std::vector<Totals> prefix;

    explicit FailureTimeline(const std::vector<LoadSample>& samples);
    Totals sum(double after, double through) const;
};

}  // namespace kestrava::detail
