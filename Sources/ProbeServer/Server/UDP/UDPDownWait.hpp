#pragma once
#include <cstdint>

#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Protocol/UDPParams.hpp"

namespace kestrava {

// A UDP download waiting for the client's registration datagram.
struct UDPDownWait {
    UDPParams params;
    UptimeInstant deadline{};  // the request's time + 5 s
};

}  // namespace kestrava
