#include "SpeedTest/Probe/Engine/ProbeUDPSettings.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "Base/HashCombine.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Protocol/ProbeJSON.hpp"

namespace kestrava {

namespace {
// A NaN would pass through a plain clamp; it takes the lower bound.
double clampedDouble(double v, const KVTP::Range<double>& range) {
    return std::isnan(v) ? range.lower : range.clamp(v);
}
}  // namespace

ProbeUDPSettings ProbeUDPSettings::clamped(double rateMbps, std::int64_t packetSize, double duration) {
    return {clampedDouble(rateMbps, KVTP::Limits::udpRateMbps), KVTP::Limits::udpPacketSize.clamp(packetSize),
            clampedDouble(duration, KVTP::Limits::udpDuration)};
}

void to_json(nlohmann::json& j, const ProbeUDPSettings& s) {
    j = nlohmann::json{{"rateMbps", ProbeJSON::number(s.rateMbps)},
                       {"packetSize", s.packetSize},
                       {"duration", ProbeJSON::number(s.duration)}};
}

void from_json(const nlohmann::json& j, ProbeUDPSettings& s) {
    ProbeJSON::object(j, "configurações de UDP");
    s = ProbeUDPSettings{ProbeJSON::required<double>(j, "rateMbps"), ProbeJSON::required<std::int64_t>(j, "packetSize"),
                         ProbeJSON::required<double>(j, "duration")};
}

}  // namespace kestrava

std::size_t std::hash<kestrava::ProbeUDPSettings>::operator()(const kestrava::ProbeUDPSettings& s) const noexcept {
    std::size_t seed = 0;
    kestrava::hashCombine(seed, s.rateMbps);
    kestrava::hashCombine(seed, s.packetSize);
    kestrava::hashCombine(seed, s.duration);
    return seed;
}
