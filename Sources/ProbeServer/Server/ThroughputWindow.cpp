#include "ProbeServer/Server/ThroughputWindow.hpp"

#include <chrono>

namespace kestrava {

std::pair<double, double> ThroughputWindow::add(UptimeInstant now, std::uint64_t rx, std::uint64_t tx) {
    samples.push_back({now, rx, tx});
    while (samples.size() > 2 && now - samples.front().at > std::chrono::seconds(1)) samples.pop_front();
    const Sample& oldest = samples.front();
    if (samples.size() < 2 || oldest.at >= now) return {0.0, 0.0};
    const double seconds = secondsOf(now - oldest.at);
    // Counters only grow; a smaller count (never expected) reads as no progress.
    const double drx = rx >= oldest.rx ? static_cast<double>(rx - oldest.rx) : 0.0;
    const double dtx = tx >= oldest.tx ? static_cast<double>(tx - oldest.tx) : 0.0;
    return {drx * 8.0 / seconds / 1e6, dtx * 8.0 / seconds / 1e6};
}

}  // namespace kestrava
