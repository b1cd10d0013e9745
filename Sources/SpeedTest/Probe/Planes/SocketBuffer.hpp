#pragma once

namespace kestrava::detail {

// Asks for a socket buffer size (SO_SNDBUF or SO_RCVBUF). The kernel caps it
// at its own maximum without failing; the size it granted is what counts, so
// that is returned (0 when it cannot be read).
int requestSocketBuffer(int fd, int option, int bytes) noexcept;

}  // namespace kestrava::detail
