#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Peer/PeerOriginLink.hpp"

namespace kestrava {

// Opens probe-to-probe links from this probe (the origin) to a target probe.
// The probe server holds an optional one in its configuration; without one it
// refuses probe-to-probe tests.
class PeerOriginProvider {
public:
    // One complete JSON message for the client. May be called from any
    // thread, also from inside the link's handle() and tick(); must not block
    // nor call back into the link.
    using Emit = std::function<void(std::vector<std::uint8_t>)>;
    // The link ended on its own (the target closed or broke the connection).
    using Ended = std::function<void()>;

    virtual ~PeerOriginProvider() = default;

    // A link already connected to host:port and ready to be driven. May block
    // for as long as a connection attempt takes. Throws an exception whose
    // what() is a Portuguese sentence for the user (PeerOriginError when the
    // target cannot be reached).
    virtual std::shared_ptr<PeerOriginLink> open(IPv4Address host, std::uint16_t port, Emit emit, Ended ended) = 0;
};

}  // namespace kestrava
