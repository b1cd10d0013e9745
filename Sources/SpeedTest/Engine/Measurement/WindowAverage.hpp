#pragma once
#include <deque>
#include <utility>

namespace kestrava {

// The rate over the last few intervals of a transfer, in Mbps.
class WindowAverage {
public:
    struct Point {
        double seconds = 0;
        double bytes = 0;
    };

    explicit WindowAverage(int size = 5) : size_(size < 1 ? 1 : size) {}

    // Takes one interval and returns the window's figure: 0 when the window
    // holds no time (or a count that is negative or not finite).
    double add(double seconds, double bytes);

    const std::deque<Point>& points() const noexcept { return points_; }
    int size() const noexcept { return size_; }

private:
    std::deque<Point> points_;
    int size_;
};

}  // namespace kestrava
