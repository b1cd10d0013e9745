#pragma once
#include <cstdint>
#include <memory>

#include "LanCore/Peer/PeerOriginLink.hpp"
#include "Platform/UptimeClock.hpp"

namespace kestrava {

// A control session's running probe-to-probe test: the open link and the
// uptime-clock time of its next tick.
struct PeerSessionState {
    std::shared_ptr<PeerOriginLink> link;
    UptimeInstant nextTick{};
};

}  // namespace kestrava
