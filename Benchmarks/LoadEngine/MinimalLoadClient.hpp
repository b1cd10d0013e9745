#pragma once
// The client side's limit on the load stream: a load-stream client of the
// benchmark's own with nothing the engine keeps (no plan, no timing, no
// histogram, no failure classes). Threads each wait on one epoll set over
// their share of the connections; every connection sends its next query as
// soon as the last response is in.
#include <cstdint>
#include <span>
#include <stdexcept>

namespace kestrava::bench {

class MinimalLoadClient {
public:
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Responses per second over `seconds`, counted once every connection was
    // accepted and half a second more had passed, against the load run of
    // `session` on 127.0.0.1:port; bodies of `responseBytes`.
    static double requestsPerSecond(std::uint16_t port, std::span<const std::uint8_t, 16> session, int threads,
                                    int connections, std::uint32_t responseBytes, double seconds);
};

}  // namespace kestrava::bench
