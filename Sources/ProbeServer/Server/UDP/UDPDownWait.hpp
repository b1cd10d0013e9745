#pragma once
#include <cstdint>

#include "ProbeServer/Protocol/UDPParams.hpp"

namespace kestrava {

// A UDP download waiting for the client's registration datagram.
struct UDPDownWait {
    UDPParams params;
    std::uint64_t deadlineNs = 0;  // the request's time + 5 s
};

}  // namespace kestrava
