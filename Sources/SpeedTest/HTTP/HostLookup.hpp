#pragma once
#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "Platform/UptimeClock.hpp"

namespace kestrava::detail {

// The IPv4 addresses of a host name or address literal, waiting at most until
// a deadline of the uptime clock and giving up early when `cancelled` says so.
struct HostLookup {
    enum class Outcome { found, failed, timedOut, cancelled };

    struct Result {
        Outcome outcome = Outcome::failed;
        std::vector<sockaddr_in> addresses;  // with the port filled in
    };

    // A literal is answered at once; a name is looked up by the system's
    // resolver (hosts file, DNS) off this thread, so the wait can be cut
    // short; an abandoned lookup cleans up after itself when it ends.
    static Result resolve(const std::string& host, std::uint16_t port, UptimeInstant deadline,
                          const std::function<bool()>& cancelled);

    // Lookups that may run at once, abandoned ones included. A caller that
    // finds them all taken waits for a place the same way.
    static constexpr int maximumLookups = 16;
};

}  // namespace kestrava::detail
