#pragma once
#include <cstdint>
#include <optional>

namespace kestrava {

// The figures of one UDP test, as the "udpResult" message carries them.
struct UDPSummary {
    std::int64_t sent = 0;
    std::int64_t received = 0;
    std::int64_t lost = 0;
    std::int64_t duplicates = 0;
    std::int64_t outOfOrder = 0;
    std::optional<double> jitterMs;
    std::optional<double> seconds;
    std::optional<double> mbps;

    friend bool operator==(const UDPSummary&, const UDPSummary&) = default;
};

}  // namespace kestrava
