#pragma once
#include "Platform/UptimeClock.hpp"

#include <cstddef>
#include <cstdint>

namespace kestrava {

// Small socket calls shared by the server's binding, sessions and streams.
struct BSDSocket {
    BSDSocket() = delete;

    // SO_RCVTIMEO or SO_SNDTIMEO as whole seconds plus microseconds (both
    // truncated); 0.25 gives 0 s and 250,000 µs. The system's result is
    // ignored. seconds must be finite and not negative.
    static void setTimeout(int fd, int option, double seconds) noexcept;

    // Sends everything, repeating writes cut short or interrupted; never
    // raises SIGPIPE (MSG_NOSIGNAL). False as soon as a send fails or sends
    // nothing; a blocking socket's send time-out counts as a failure.
    static bool sendAll(int fd, const void* data, std::size_t size) noexcept;

    // Sends everything before the deadline (SocketSupport::now() nanoseconds),
    // however the peer's reads trickle in: the deadline bounds the whole
    // message, not each system call. False on a failure or at the deadline.
    static bool sendAllBefore(int fd, const void* data, std::size_t size, UptimeInstant deadline) noexcept;

    // Clears O_NONBLOCK; failures are ignored.
    static void setBlocking(int fd) noexcept;

    // Linger on with a zero time-out, so that the close resets the connection.
    static void setAbortiveClose(int fd) noexcept;

    // TCP keep-alive on, first probe after idleSeconds, then every
    // intervalSeconds, count probes.
    static void setKeepalive(int fd, int idleSeconds, int intervalSeconds, int count) noexcept;
};

}  // namespace kestrava
