#include "SpeedTest/Statistics/SpeedMath.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {

namespace {

double roundToTenth(double v) { return std::round(v * 10.0) / 10.0; }

}  // namespace

std::optional<double> SpeedMath::percentile(const std::vector<double>& values, double p) {
    std::vector<double> sorted;
    sorted.reserve(values.size());
    for (double v : values)
        if (std::isfinite(v)) sorted.push_back(v);
    if (sorted.empty()) return std::nullopt;
    if (sorted.size() == 1) return sorted.front();
    std::sort(sorted.begin(), sorted.end());
    if (!(p > 0)) return sorted.front();  // NaN counts as the low end
    if (p >= 1) return sorted.back();
    const std::size_t n = sorted.size();
    const double x = p * static_cast<double>(n - 1);
    const auto lower = static_cast<std::size_t>(std::floor(x));
    const std::size_t upper = std::min(lower + 1, n - 1);
    const double w = x - static_cast<double>(lower);
    return (1 - w) * sorted[lower] + w * sorted[upper];
}

std::optional<double> SpeedMath::mean(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    double sum = 0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

std::optional<double> SpeedMath::meanAbsoluteDifference(const std::vector<double>& values) {
    if (values.size() < 2) return std::nullopt;
    double sum = 0;
    for (std::size_t i = 0; i + 1 < values.size(); ++i) sum += std::fabs(values[i + 1] - values[i]);
    return sum / static_cast<double>(values.size() - 1);
}

std::optional<double> SpeedMath::openSpeedTestJitter(const std::vector<double>& pings, double keepFraction) {
    if (pings.size() < 2) return std::nullopt;
    std::vector<double> diffs;
    diffs.reserve(pings.size() - 1);
    for (std::size_t i = 0; i + 1 < pings.size(); ++i)
        diffs.push_back(roundToTenth(std::fabs(pings[i + 1] - pings[i])));
    std::sort(diffs.begin(), diffs.end());
    const double count = static_cast<double>(diffs.size());
    const double wanted = std::trunc(keepFraction * count);
    std::size_t keep = 1;
    if (wanted >= count)
        keep = diffs.size();
    else if (wanted > 1)
        keep = static_cast<std::size_t>(wanted);
    double sum = 0;
    for (std::size_t i = 0; i < keep; ++i) sum += diffs[i];
    return roundToTenth(sum / static_cast<double>(keep));
}

double SpeedMath::mbps(double bytes, double seconds) {
    if (!(bytes >= 0) || !(seconds > 0)) return 0;
    return bytes * 8.0 / seconds / 1'000'000.0;
}

double SpeedMath::tcpGoodputFraction(int mtu) {
    // Per packet: IPv4 20 + TCP 20 + timestamp option 12 bytes of headers;
    // per frame on the wire: Ethernet header 14, FCS 4, preamble 8, gap 12.
    const double m = mtu >= 577 ? static_cast<double>(mtu) : 576.0;
    return (m - 52.0) / (m + 38.0);
}

std::optional<double> SpeedMath::linkUtilization(double mbps, std::optional<std::uint64_t> linkBitsPerSecond) {
    if (!linkBitsPerSecond || *linkBitsPerSecond == 0) return std::nullopt;
    if (!std::isfinite(mbps) || mbps < 0) return std::nullopt;
    return mbps / (static_cast<double>(*linkBitsPerSecond) / 1'000'000.0) * 100.0;
}

}  // namespace kestrava
