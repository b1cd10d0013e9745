#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>

#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UptimeClock.hpp"

namespace kestrava {

// When a datagram reached this computer, by the kernel's receive stamp, on
// the uptime clock the sends are timed with. A thread that reads an answer
// late (paused, not scheduled) still times it by its arrival and judges its
// deadline by it.
struct PathMapArrival {
    PathMapArrival() = delete;

    // Asks the kernel to stamp every datagram the socket receives; false
    // when it will not (the read time stands in then).
    static bool enable(int fd) noexcept;

    struct Datagram {
        std::size_t count = 0;
        IPv4Address sender;
        // The kernel's stamp, never before `earliest`; none without a stamp.
        std::optional<UptimeInstant> arrived;
    };
    enum class Outcome { received, refused, nothing };
    // One datagram into the buffer, waiting up to the socket's receive
    // time-out, or not at all without `wait`; interruptions are retried.
    static Outcome receive(int fd, std::span<std::uint8_t> buffer, bool wait, UptimeInstant earliest,
                           Datagram& out) noexcept;

    // The kernel stamps on the real-time clock: the stamp's age at `realNow`
    // taken back from `uptimeNow`. A real-time clock set back or forward in
    // between cannot move it after `uptimeNow` or before `earliest`.
    static UptimeInstant toUptime(timespec stamp, timespec realNow, UptimeInstant uptimeNow,
                                  UptimeInstant earliest) noexcept;
};

}  // namespace kestrava
