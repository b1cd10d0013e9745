#pragma once
#include <cstdint>

#include "ProbeServer/Protocol/TCPTestDirection.hpp"

namespace kestrava {

// A checked "tcp" request: 1 to 32 streams for 1 to 60 seconds.
struct TCPParams {
    TCPTestDirection direction = TCPTestDirection::download;
    std::int64_t streams = 1;
    double duration = 1;  // seconds

    friend bool operator==(const TCPParams&, const TCPParams&) = default;
};

}  // namespace kestrava
