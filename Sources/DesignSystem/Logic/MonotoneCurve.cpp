#include "DesignSystem/Logic/MonotoneCurve.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {

MonotoneCurve::MonotoneCurve(const std::vector<Point>& points) {
    for (const auto& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (!points_.empty() && p.x <= points_.back().x) continue;
        points_.push_back(p);
    }
    const std::size_t n = points_.size();
    tangents_.assign(n, 0);
    if (n < 2) return;
    std::vector<double> slopes(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
        slopes[i] = (points_[i + 1].y - points_[i].y) / (points_[i + 1].x - points_[i].x);
    tangents_[0] = slopes[0];
    tangents_[n - 1] = slopes[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i)
        tangents_[i] = slopes[i - 1] * slopes[i] <= 0 ? 0 : (slopes[i - 1] + slopes[i]) / 2;
    // Limit the tangents so that no segment leaves the range of its ends.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (slopes[i] == 0) {
            tangents_[i] = tangents_[i + 1] = 0;
            continue;
        }
        const double a = tangents_[i] / slopes[i];
        const double b = tangents_[i + 1] / slopes[i];
        if (a < 0) tangents_[i] = 0;
        if (b < 0) tangents_[i + 1] = 0;
        const double s = a * a + b * b;
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            tangents_[i] = t * a * slopes[i];
            tangents_[i + 1] = t * b * slopes[i];
        }
    }
}

std::vector<MonotoneCurve::Segment> MonotoneCurve::segments() const {
    std::vector<Segment> out;
    for (std::size_t i = 0; i + 1 < points_.size(); ++i) {
        const auto& p0 = points_[i];
        const auto& p1 = points_[i + 1];
        const double h = (p1.x - p0.x) / 3;
        out.push_back({{p0.x + h, p0.y + tangents_[i] * h}, {p1.x - h, p1.y - tangents_[i + 1] * h}, p1});
    }
    return out;
}

double MonotoneCurve::value(double x) const {
    if (points_.empty()) return 0;
    if (x <= points_.front().x) return points_.front().y;
    if (x >= points_.back().x) return points_.back().y;
    auto upper = std::upper_bound(points_.begin(), points_.end(), x, [](double v, const Point& p) { return v < p.x; });
    const std::size_t i = static_cast<std::size_t>(upper - points_.begin()) - 1;
    const auto& p0 = points_[i];
    const auto& p1 = points_[i + 1];
    const double h = p1.x - p0.x;
    const double t = (x - p0.x) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p0.y + (t3 - 2 * t2 + t) * h * tangents_[i] + (-2 * t3 + 3 * t2) * p1.y +
           (t3 - t2) * h * tangents_[i + 1];
}

}  // namespace kestrava
