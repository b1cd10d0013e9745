#include "SpeedTest/Views/Target/Logic/TestOptionsSummary.hpp"

#include "LanCore/Formatting/Fmt.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kestrava {

std::optional<std::string> TestOptionsSummary::text(const TestOptionValues& options, bool runsUDP) {
    const TestOptionValues defaults;
    std::vector<std::string> parts;
    if (options.durationSeconds != defaults.durationSeconds) parts.push_back(durationChoice(options.durationSeconds));
    if (options.connectionCount != defaults.connectionCount) {
        parts.push_back(options.connectionCount == 1 ? std::string("1 conexão")
                                                     : std::to_string(options.connectionCount) + " conexões");
    }
    const bool udpChanged = options.udpRateMbps != defaults.udpRateMbps ||
                            options.udpPacketSize != defaults.udpPacketSize ||
                            options.udpDurationSeconds != defaults.udpDurationSeconds;
    if (runsUDP && !options.udpEnabled)
        parts.emplace_back("sem UDP");
    else if (runsUDP && udpChanged)
        parts.push_back("UDP " + rateChoice(options.udpRateMbps));
    if (parts.empty()) return std::nullopt;
    std::string out = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) out += " · " + parts[i];
    return out;
}

std::string TestOptionsSummary::durationChoice(int seconds) { return std::to_string(seconds) + " s"; }

std::string TestOptionsSummary::rateChoice(double mbps) {
    if (!std::isfinite(mbps) || mbps <= 0 || mbps > 1e12) return Fmt::speed(mbps);
    return Fmt::linkSpeed(static_cast<std::uint64_t>(std::llround(mbps * 1e6)));
}

std::string TestOptionsSummary::packetChoice(int bytes) { return Fmt::integer(bytes) + " bytes"; }

}  // namespace kestrava
