#pragma once
#include <memory>

#include "LanCore/Peer/PeerOriginProvider.hpp"

namespace kestrava {

// The probe's own peer provider: every open() makes a NativePeerLink towards
// the target probe. Blocks while connecting (at most about 5 s).
class NativePeerOrigin final : public PeerOriginProvider {
public:
    std::shared_ptr<PeerOriginLink> open(IPv4Address host, std::uint16_t port, Emit emit, Ended ended) override;
};

}  // namespace kestrava
