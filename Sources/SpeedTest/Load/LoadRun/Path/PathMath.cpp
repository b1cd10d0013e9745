#include "SpeedTest/Load/LoadRun/Path/PathMath.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {

std::optional<double> PathMath::median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n % 2 == 1) return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) * 0.5;
}

double PathMath::spread(const std::vector<double>& values) {
    std::vector<double> logs;
    for (double v : values)
        if (v > 0) logs.push_back(std::log(v));
    if (logs.size() < 3) return 1;
    const double m = *median(logs);
    std::vector<double> deviations;
    deviations.reserve(logs.size());
    for (double l : logs) deviations.push_back(std::fabs(l - m));
    const double d = *median(deviations);
    return std::exp(d * 3 * 1.4826);
}

std::vector<double> PathMath::isotonic(const std::vector<double>& values, const std::vector<double>& weights) {
    struct Block {
        double mean, weight;
        std::size_t count;
    };
    std::vector<Block> blocks;
    const std::size_t n = std::min(values.size(), weights.size());
    for (std::size_t i = 0; i < n; ++i) {
        blocks.push_back({values[i], std::max(weights[i], 1e-9), 1});
        while (blocks.size() >= 2 && blocks[blocks.size() - 2].mean > blocks.back().mean) {
            const Block b = blocks.back();
            blocks.pop_back();
            Block& a = blocks.back();
            a.mean = (a.mean * a.weight + b.mean * b.weight) / (a.weight + b.weight);
            a.weight += b.weight;
            a.count += b.count;
        }
    }
    std::vector<double> out;
    for (const auto& b : blocks) out.insert(out.end(), b.count, b.mean);
    return out;
}

std::pair<double, double> PathMath::wilson(double x, double n, double z) {
    if (!(n > 0)) return {0, 1};
    const double p = std::clamp(x / n, 0.0, 1.0);
    const double z2 = z * z;
    const double denominator = 1 + z2 / n;
    const double centre = (p + z2 / (2 * n)) / denominator;
    const double margin = z * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / denominator;
    return {std::max(centre - margin, 0.0), std::min(centre + margin, 1.0)};
}

}  // namespace kestrava
