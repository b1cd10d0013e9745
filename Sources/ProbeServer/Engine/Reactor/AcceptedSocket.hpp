#pragma once
#include <cstdint>

#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UniqueFd.hpp"

namespace kestrava {

// A socket the accept loop took: non-blocking, not yet read.
struct AcceptedSocket {
    UniqueFd fd;
    IPv4Address peer;      // host order
    std::uint64_t id = 0;  // the connection's identifier, given at the accept
};

}  // namespace kestrava
