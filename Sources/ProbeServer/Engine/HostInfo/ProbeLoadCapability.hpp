#pragma once

namespace kestrava {

// What the probe offers for load tests; set when the server starts.
struct ProbeLoadCapability {
    int maxConnections = 0;
    int backlog = 0;
    friend bool operator==(const ProbeLoadCapability&, const ProbeLoadCapability&) = default;
};

}  // namespace kestrava
