#pragma once
#include <cstdint>
#include <vector>

#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Engine/Sockets/DataConnection.hpp"
#include "ProbeServer/Protocol/TCPParams.hpp"

namespace kestrava {

// A TCP test between "ready" and "started": the slots of the expected data
// connections, streams × directions of them. The connection with direction
// position i and stream s goes to slot i × streams + s.
struct TCPWaiting {
    TCPParams params;
    UptimeInstant deadline{};
    std::vector<DataConnectionRef> slots;  // null while empty
    std::int64_t filled = 0;
};

}  // namespace kestrava
