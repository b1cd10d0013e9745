#pragma once

namespace kestrava {

struct ServerServices;

// Plugs the probe-to-probe relay into the server: every control session gets
// a PeerRelayHandler. The relay only opens tests when the configuration holds
// a PeerOriginProvider; without one "peerOpen" is refused.
struct RelayServices {
    RelayServices() = delete;

    static void install(ServerServices& services);
};

}  // namespace kestrava
