#include "ProbeServer/Server/ThroughputWindow.hpp"

namespace kestrava {

std::pair<double, double> ThroughputWindow::add(std::uint64_t nowNs, std::uint64_t rx, std::uint64_t tx) {
    samples.push_back({nowNs, rx, tx});
    while (samples.size() > 2 && nowNs > samples.front().ns && nowNs - samples.front().ns > 1'000'000'000)
        samples.pop_front();
    const Sample& oldest = samples.front();
    if (samples.size() < 2 || oldest.ns >= nowNs) return {0.0, 0.0};
    const double seconds = static_cast<double>(nowNs - oldest.ns) / 1e9;
    // Counters only grow; a smaller count (never expected) reads as no progress.
    const double drx = rx >= oldest.rx ? static_cast<double>(rx - oldest.rx) : 0.0;
    const double dtx = tx >= oldest.tx ? static_cast<double>(tx - oldest.tx) : 0.0;
    return {drx * 8.0 / seconds / 1e6, dtx * 8.0 / seconds / 1e6};
}

}  // namespace kestrava
