#pragma once
#include <optional>
#include <utility>
#include <vector>

namespace kestrava {

// The robust statistics of the load path.
struct PathMath {
    PathMath() = delete;

    // The middle value, or the mean of the two middle ones; none when empty.
    static std::optional<double> median(std::vector<double> values);
    // The multiplicative width of a three-sigma band around the median of
    // the positive values' logarithms (by their median absolute deviation);
    // 1 with fewer than 3 positive values.
    static double spread(const std::vector<double>& values);
    // The non-decreasing weighted least-squares fit (pooled adjacent
    // violators); weights below 1e-9 count as 1e-9.
    static std::vector<double> isotonic(const std::vector<double>& values, const std::vector<double>& weights);
    // The Wilson score interval of x events in n trials; (0, 1) without trials.
    static std::pair<double, double> wilson(double x, double n, double z);
};

}  // namespace kestrava
