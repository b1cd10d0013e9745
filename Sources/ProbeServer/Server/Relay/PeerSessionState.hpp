#pragma once
#include <cstdint>
#include <memory>

#include "LanCore/Peer/PeerOriginLink.hpp"
#include "Platform/UptimeClock.hpp"

namespace kestrava {

// A control session's running probe-to-probe test: the open link, the
// uptime-clock time of its next tick, and whether the target has introduced
// itself as a probe (its "welcome" came through the link).
struct PeerSessionState {
    std::shared_ptr<PeerOriginLink> link;
    UptimeInstant nextTick{};
    bool welcomed = false;
};

}  // namespace kestrava
