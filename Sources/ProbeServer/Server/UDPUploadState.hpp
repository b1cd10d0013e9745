#pragma once
#include <cstdint>
#include <optional>

#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Engine/UDP/UDPReceiveCounter.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"

namespace kestrava {

// The UDP upload the UDP service feeds; the server core keeps at most one.
struct UDPUploadState {
    SessionToken session;  // test packets count only with this token
    UDPReceiveCounter counter;
    std::optional<UptimeInstant> lastArrival;
};

}  // namespace kestrava
