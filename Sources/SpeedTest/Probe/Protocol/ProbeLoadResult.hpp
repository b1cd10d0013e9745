#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "SpeedTest/Probe/Protocol/LoadEndReason.hpp"

namespace kestrava {

// The probe's "loadResult": why its load test ended and the totals.
struct ProbeLoadResult {
    struct CPU {
        std::optional<double> avg;
        std::optional<double> max;
        friend bool operator==(const CPU&, const CPU&) = default;
    };

    std::optional<std::string> reason;  // "client", "lost", "time" or "probe"
    std::optional<double> seconds;
    std::optional<std::int64_t> peakActive;
    std::optional<std::uint64_t> accepted;
    std::optional<std::uint64_t> rejected;
    std::optional<std::uint64_t> closedByClient;
    std::optional<std::uint64_t> dropped;
    std::optional<std::uint64_t> requests;
    std::optional<std::uint64_t> rxBytes;
    std::optional<std::uint64_t> txBytes;
    std::optional<CPU> cpu;

    std::optional<LoadEndReason> endReason() const { return reason ? loadEndReasonFromProbe(*reason) : std::nullopt; }

    friend bool operator==(const ProbeLoadResult&, const ProbeLoadResult&) = default;
};

void to_json(nlohmann::json& j, const ProbeLoadResult::CPU& cpu);
void from_json(const nlohmann::json& j, ProbeLoadResult::CPU& cpu);
void to_json(nlohmann::json& j, const ProbeLoadResult& result);
void from_json(const nlohmann::json& j, ProbeLoadResult& result);

}  // namespace kestrava
