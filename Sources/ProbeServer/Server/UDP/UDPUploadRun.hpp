#pragma once
#include <cstdint>
#include <optional>

#include "ProbeServer/Protocol/UDPParams.hpp"
#include "ProbeServer/Server/ThroughputWindow.hpp"

namespace kestrava {

// The session's view of a running UDP upload; the packets themselves are
// counted by the UDP service in the core's UDPUploadState.
struct UDPUploadRun {
    struct Done {
        std::uint64_t sent = 0;  // the client's count
        std::uint64_t atNs = 0;  // when its "udpDone" arrived
    };

    UDPParams params;
    std::uint64_t deadlineNs = 0;  // start + duration + 10 s: the latest "udpDone"
    std::uint64_t startedNs = 0;
    std::optional<Done> done;
    std::uint64_t nextTickNs = 0;  // start + 250 ms at first
    ThroughputWindow window;
};

}  // namespace kestrava
