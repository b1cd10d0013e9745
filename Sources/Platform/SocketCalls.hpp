#pragma once
#include <cstddef>

namespace kestrava {

// The socket calls the server's and the client's helper sets both make, in
// one place. Failures of the option calls are ignored: the default stays in
// force, which every caller can live with.

// Sets or clears O_NONBLOCK.
void setSocketNonBlocking(int fd, bool nonBlocking) noexcept;

// An integer socket option.
void setSocketOption(int fd, int level, int name, int value) noexcept;

// SO_RCVTIMEO or SO_SNDTIMEO as whole seconds plus microseconds, both
// truncated (0.25 gives 0 s and 250,000 µs). Not-a-number and negative
// seconds are none at all (wait forever), as the system reads a zero.
void setSocketTimeout(int fd, int option, double seconds) noexcept;

// Sends everything, repeating writes cut short or interrupted, never raising
// SIGPIPE. 0 when all went, else the error of the send that failed: EPIPE
// for a send that took nothing, EAGAIN when a send time-out ran out.
int sendEverything(int fd, const void* data, std::size_t size) noexcept;

}  // namespace kestrava
