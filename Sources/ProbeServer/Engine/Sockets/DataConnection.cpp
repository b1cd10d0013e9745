#include "ProbeServer/Engine/Sockets/DataConnection.hpp"

#include <sys/socket.h>
#include <unistd.h>

namespace kestrava {

DataConnection::~DataConnection() { close(); }

int DataConnection::fd() const {
    std::lock_guard lock(mutex_);
    return fd_;
}

void DataConnection::close() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void DataConnection::shutdown(int how) {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::shutdown(fd_, how);
}

std::optional<TCPInfoSample> DataConnection::sample() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return std::nullopt;
    return TCPInfoSample::read(fd_);
}

}  // namespace kestrava
