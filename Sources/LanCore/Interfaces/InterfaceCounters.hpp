#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>

namespace kestrava {

// An interface's cumulative traffic counters, as the kernel keeps them since
// the interface came up.
struct InterfaceCounters {
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    std::uint64_t packetsIn = 0;
    std::uint64_t packetsOut = 0;
    std::uint64_t errorsIn = 0;
    std::uint64_t errorsOut = 0;
    std::uint64_t collisions = 0;
    std::uint64_t dropsIn = 0;

    friend bool operator==(const InterfaceCounters&, const InterfaceCounters&) = default;
};

// JSON: the eight field names as keys, each a number; decoding requires all eight.
void to_json(nlohmann::json& j, const InterfaceCounters& counters);
void from_json(const nlohmann::json& j, InterfaceCounters& counters);

}  // namespace kestrava

template <>
struct std::hash<kestrava::InterfaceCounters> {
    std::size_t operator()(const kestrava::InterfaceCounters& c) const noexcept;
};
