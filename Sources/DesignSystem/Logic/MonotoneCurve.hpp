#pragma once
#include <vector>

namespace kestrava {

// A smooth curve through points with increasing x that never overshoots them
// (monotone cubic interpolation, Fritsch–Carlson): between two points it
// stays within their two values, so a series of rates never dips below 0.
class MonotoneCurve {
public:
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };
    // One cubic Bézier segment from the previous end point.
    struct Segment {
        Point control1;
        Point control2;
        Point end;
    };

    // Points whose x does not increase are dropped, as are non-finite ones.
    explicit MonotoneCurve(const std::vector<Point>& points);

    const std::vector<Point>& points() const { return points_; }
    // One segment per gap between points.
    std::vector<Segment> segments() const;
    // The curve's value at x (clamped to the ends).
    double value(double x) const;

private:
    std::vector<Point> points_;
    std::vector<double> tangents_;
};

}  // namespace kestrava
