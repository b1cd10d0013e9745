#include "SpeedTest/Map/PathMapBuilder/PathSlope.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrava {

PathSlope::Fit PathSlope::fit(const std::vector<std::pair<double, double>>& points) {
    if (points.empty()) return {0, std::numeric_limits<double>::quiet_NaN()};
    const auto n = static_cast<double>(points.size());
    double mx = 0, my = 0;
    for (const auto& [x, y] : points) {
        mx += x;
        my += y;
    }
    mx /= n;
    my /= n;
    double sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        sxx += (x - mx) * (x - mx);
        sxy += (x - mx) * (y - my);
    }
    const double slope = sxx > 0 ? sxy / sxx : 0;
    const double intercept = my - mx * slope;
    double residual = 0;
    for (const auto& [x, y] : points) residual += std::fabs(y - (slope * x + intercept));
    return {slope, residual / n};
}

std::optional<PathMap::WiredEstimate> PathSlope::estimate(const std::map<int, std::vector<std::uint64_t>>& samples,
                                                          std::optional<double> macLinkMbps,
                                                          std::optional<double> probeLinkMbps) {
    std::vector<std::pair<double, double>> points;  // the map keeps them by size
    std::int64_t total = 0;
    for (const auto& [size, rtts] : samples) {
        total += static_cast<std::int64_t>(rtts.size());
        if (rtts.size() < minSamplesPerSize) continue;
        points.emplace_back(size, static_cast<double>(*std::min_element(rtts.begin(), rtts.end())));
    }
    if (points.size() < minSizes || points.back().first - points.front().first < minSpanBytes) return std::nullopt;
    const Fit line = fit(points);

    PathMap::WiredEstimate out;
    out.slopeNsPerByte = line.slope;
    out.macLinkMbps = macLinkMbps;
    out.probeLinkMbps = probeLinkMbps;
    out.samples = total;
    if (!macLinkMbps || !probeLinkMbps || !(*macLinkMbps > 0) || !(*probeLinkMbps > 0)) return out;

    const double mac = *macLinkMbps, probe = *probeLinkMbps;
    const double d = nsPerByteFactor / std::min(mac, probe);
    const double e = nsPerByteFactor / mac + nsPerByteFactor / probe;
    const double threshold = d + midpointWeight * (e - d);
    const double raw = line.slope <= threshold ? (line.slope - d) / std::max(d, e - d) : (line.slope - e) / d + 1;
    // Far outside any plausible count the figure is not a count at all.
    if (!std::isfinite(raw) || std::fabs(raw) > 1e6) return out;
    const auto rounded = static_cast<std::int64_t>(std::round(raw));
    const std::int64_t floor = std::fabs(mac - probe) > speedDifferenceMbps ? 1 : 0;
    out.switches = std::max(rounded, floor);
    out.switchesRaw = raw;
    out.confident = line.residual <= residualFraction * referenceSpanBytes * d &&
                    std::fabs(raw - static_cast<double>(rounded)) <= roundingTolerance;
    return out;
}

}  // namespace kestrava
