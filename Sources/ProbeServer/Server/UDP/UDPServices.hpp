#pragma once

namespace kestrava {

struct ServerServices;

// Plugs the UDP service and the UDP tests into the server.
struct UDPServices {
    UDPServices() = delete;

    // Sets the UDP port's reader and adds a UDPTestHandler to every control
    // session, after the handlers installed before.
    static void install(ServerServices& services);
};

}  // namespace kestrava
