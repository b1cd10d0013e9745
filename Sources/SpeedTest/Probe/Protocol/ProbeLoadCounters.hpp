#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kestrava {

// The probe's side of a running load test, from "loadStats" every half second.
struct ProbeLoadCounters {
    std::optional<double> t;
    std::optional<std::int64_t> active;
    std::optional<std::int64_t> peakActive;
    std::optional<std::uint64_t> accepted;
    std::optional<std::uint64_t> rejected;
    std::optional<std::uint64_t> closedByClient;
    std::optional<std::uint64_t> dropped;
    std::optional<std::uint64_t> requests;
    std::optional<std::uint64_t> rxBytes;
    std::optional<std::uint64_t> txBytes;
    std::optional<double> cpu;
    std::optional<double> memoryMB;

    friend bool operator==(const ProbeLoadCounters&, const ProbeLoadCounters&) = default;
};

// Absent fields are left out when writing; reading fails on an ill-typed member.
void to_json(nlohmann::json& j, const ProbeLoadCounters& counters);
void from_json(const nlohmann::json& j, ProbeLoadCounters& counters);

}  // namespace kestrava
