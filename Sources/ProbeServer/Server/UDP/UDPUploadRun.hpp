#pragma once
#include <cstdint>
#include <optional>

#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Protocol/UDPParams.hpp"
#include "ProbeServer/Server/ThroughputWindow.hpp"

namespace kestrava {

// The session's view of a running UDP upload; the packets themselves are
// counted by the UDP service in the core's UDPUploadState.
struct UDPUploadRun {
    struct Done {
        std::uint64_t sent = 0;  // the client's count
        UptimeInstant at{};      // when its "udpDone" arrived
    };

    UDPParams params;
    UptimeInstant deadline{};  // start + duration + 10 s: the latest "udpDone"
    UptimeInstant started{};
    std::optional<Done> done;
    UptimeInstant nextTick{};  // start + 250 ms at first
    ThroughputWindow window;
};

}  // namespace kestrava
