#pragma once
#include <cstdint>
#include <optional>

#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Engine/Sockets/TCPInfoSample.hpp"

namespace kestrava {

// What a TCP stream thread reports when it ends.
struct StreamReport {
    std::int64_t slot = 0;    // the connection's index in the run
    std::uint64_t bytes = 0;  // bytes this thread sent or received
    UptimeInstant ended{};    // when it stopped moving data
    std::optional<TCPInfoSample> info;
};

}  // namespace kestrava
