#pragma once
#include <cstdint>
#include <optional>

namespace kestrava {

// What arrived of a UDP download.
struct UDPDownloadSummary {
    std::int64_t unique = 0;
    std::int64_t duplicates = 0;
    std::int64_t outOfOrder = 0;
    std::optional<double> jitterMs;
    std::optional<double> arrivalSeconds;  // first to last arrival
    std::optional<double> receivedMbps;
    friend bool operator==(const UDPDownloadSummary&, const UDPDownloadSummary&) = default;
};

}  // namespace kestrava
