#pragma once

namespace kestrava {

struct ServerServices;

// Plugs the load test into the server: every reactor serves 'L' connections
// and every control session gets a LoadTestHandler.
struct LoadServices {
    LoadServices() = delete;

    static void install(ServerServices& services);
};

}  // namespace kestrava
