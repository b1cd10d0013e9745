#pragma once
#include <cstdint>

namespace kestrava {

// The counters of a load run as "loadStats" and "loadResult" report them:
// connections active now and at most, and seven running totals.
struct LoadCounters {
    std::int64_t active = 0;
    std::int64_t peak = 0;  // written as "peakActive"
    std::uint64_t accepted = 0;
    std::uint64_t rejected = 0;
    std::uint64_t closedByClient = 0;
    std::uint64_t dropped = 0;
    std::uint64_t requests = 0;
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;

    friend bool operator==(const LoadCounters&, const LoadCounters&) = default;
};

}  // namespace kestrava
