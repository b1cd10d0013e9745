#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrava {

// Order statistics, means, jitter and rate conversions shared by the engines,
// the records and the views. Pure functions, safe from any thread.
struct SpeedMath {
    SpeedMath() = delete;

    // Linear interpolation between closest ranks over the finite values; p is a
    // fraction (≤ 0 the minimum, ≥ 1 the maximum). nullopt without finite values.
    static std::optional<double> percentile(const std::vector<double>& values, double p);

    // Plain mean in list order; nothing filtered, so a NaN shows through.
    static std::optional<double> mean(const std::vector<double>& values);

    // Jitter of a series: mean |v[i+1] − v[i]| in arrival order.
    static std::optional<double> meanAbsoluteDifference(const std::vector<double>& values);

    // The jitter the OpenSpeedTest client reports: the mean of the smallest
    // share of the consecutive differences, each rounded to 0.1 ms first.
    static std::optional<double> openSpeedTestJitter(const std::vector<double>& pings, double keepFraction);

    // Megabits per second; 0 when no time has passed or the count is negative.
    static double mbps(double bytes, double seconds);

    // Share of the wire rate that TCP payload can use over Ethernet at this MTU.
    static double tcpGoodputFraction(int mtu);

    // Percent of the link rate; not capped at 100.
    static std::optional<double> linkUtilization(double mbps, std::optional<std::uint64_t> linkBitsPerSecond);
};

}  // namespace kestrava
