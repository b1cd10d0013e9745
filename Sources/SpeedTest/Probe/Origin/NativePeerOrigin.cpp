#include "SpeedTest/Probe/Origin/NativePeerOrigin.hpp"

#include "SpeedTest/Probe/Origin/NativePeerLink.hpp"

namespace kestrava {

std::shared_ptr<PeerOriginLink> NativePeerOrigin::open(IPv4Address host, std::uint16_t port, Emit emit, Ended ended) {
    return NativePeerLink::open(host, port, std::move(emit), std::move(ended));
}

}  // namespace kestrava
