#include "ProbeServer/Engine/Sockets/DataConnection.hpp"

#include <sys/socket.h>
#include <unistd.h>

namespace kestrava {

int DataConnection::fd() const {
    std::lock_guard lock(mutex_);
    return fd_.get();
}

void DataConnection::close() {
    std::lock_guard lock(mutex_);
    fd_.reset();
}

void DataConnection::shutdown(int how) {
    std::lock_guard lock(mutex_);
    if (fd_) ::shutdown(fd_.get(), how);
}

std::optional<TCPInfoSample> DataConnection::sample() {
    std::lock_guard lock(mutex_);
    if (!fd_) return std::nullopt;
    return TCPInfoSample::read(fd_.get());
}

}  // namespace kestrava
