#pragma once
#include <vector>

namespace kestrava {

// The throughput curve of a phase, reduced to a stored timeline.
struct Timeline {
    Timeline() = delete;

    struct Point {
        double seconds = 0;
        double mbps = 0;
    };
    struct Reduced {
        double interval = 0;  // seconds per value
        std::vector<double> values;
        bool operator==(const Reduced&) const = default;
    };

    // Buckets of duration ÷ maxPoints seconds (rounded up to 0.05 s, at least
    // 0.25 s), each the mean of its points, an empty one repeating the one
    // before. Nothing for no points or a duration not above 0 (or not
    // finite); points that are not finite are left out, and fewer than one
    // point asked for counts as one.
    static Reduced downsample(const std::vector<Point>& points, double duration, int maxPoints);
};

}  // namespace kestrava
