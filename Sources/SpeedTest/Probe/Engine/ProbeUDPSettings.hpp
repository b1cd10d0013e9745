#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>

namespace kestrava {

// Rate, packet size and duration of the UDP phases of a LAN test.
struct ProbeUDPSettings {
    double rateMbps = 50;
    std::int64_t packetSize = 1200;
    double duration = 5;

    // Clamps each value into 0.1…1000 Mbps, 64…1472 bytes and 1…30 s.
    static ProbeUDPSettings clamped(double rateMbps, std::int64_t packetSize, double duration);
    // 50 Mbps, 1200 bytes, 5 s.
    static ProbeUDPSettings standard() { return {50, 1200, 5}; }

    friend bool operator==(const ProbeUDPSettings&, const ProbeUDPSettings&) = default;
};

// {"rateMbps","packetSize","duration"}: all required when decoding, taken unclamped.
void to_json(nlohmann::json& j, const ProbeUDPSettings& settings);
void from_json(const nlohmann::json& j, ProbeUDPSettings& settings);

}  // namespace kestrava

template <>
struct std::hash<kestrava::ProbeUDPSettings> {
    std::size_t operator()(const kestrava::ProbeUDPSettings& s) const noexcept;
};
