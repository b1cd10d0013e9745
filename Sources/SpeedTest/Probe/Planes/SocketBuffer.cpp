#include "SpeedTest/Probe/Planes/SocketBuffer.hpp"

#include <sys/socket.h>

#include "LanCore/Sockets/SocketSupport.hpp"

namespace kestrava::detail {

int requestSocketBuffer(int fd, int option, int bytes) noexcept {
    SocketSupport::setOption(fd, SOL_SOCKET, option, bytes);
    int granted = 0;
    socklen_t length = sizeof granted;
    if (::getsockopt(fd, SOL_SOCKET, option, &granted, &length) != 0) return 0;
    return granted;
}

}  // namespace kestrava::detail
