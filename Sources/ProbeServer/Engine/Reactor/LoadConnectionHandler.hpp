#pragma once
#include <cstdint>
#include <optional>

#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Engine/Reactor/PendingSocket.hpp"

namespace kestrava {

// The seam through which a reactor serves load connections ('L') inside its
// own loop: one handler per ReactorLoop, made by ReactorHost::makeLoadHandler,
// called only on the reactor's thread. Registrations go through the loop's
// epoll with ReactorLoop::tag(fd, id), so that events come back to handle().
class LoadConnectionHandler {
public:
    virtual ~LoadConnectionHandler() = default;

    // A connection whose 29 opening bytes are complete. It has left the loop's
    // pending table and the server's preamble count; it is non-blocking and
    // still registered for EPOLLIN under tag(fd, id), and handed to the
    // handler: it admits ('K') or refuses ('N' + reason) it.
    virtual void admit(PendingSocket socket) = 0;

    // An event for a descriptor that is not in the loop's pending table.
    // tag is the event's data; false when the handler does not know it (the
    // event is then ignored).
    virtual bool handle(int fd, std::uint64_t tag, std::uint32_t events) = 0;

    // The earliest timed wake-up the handler waits for, if any; fireWakes runs
    // after every pass of the loop.
    virtual std::optional<UptimeInstant> nextWake() const = 0;
    virtual void fireWakes(UptimeInstant now) = 0;

    // Closes every connection of that load run (the loop then leaves the
    // command's group).
    virtual void closeRun(std::uint64_t runID) = 0;

    // The server stops: close everything abortively.
    virtual void shutdown() = 0;
};

}  // namespace kestrava
