#pragma once
#include "LanCore/Address/IPv4Address.hpp"

namespace kestrava {

// A socket the accept loop took: non-blocking, not yet read.
struct AcceptedSocket {
    int fd = -1;
    IPv4Address peer;  // host order
};

}  // namespace kestrava
