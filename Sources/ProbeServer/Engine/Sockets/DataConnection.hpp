#pragma once
#include <memory>
#include <mutex>
#include <optional>

#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UniqueFd.hpp"
#include "ProbeServer/Engine/Sockets/TCPInfoSample.hpp"

namespace kestrava {

// One data connection of a TCP test. The session and the connection's stream
// thread may shut it down or sample it at once, so the descriptor is owned
// behind a lock and becomes -1 once closed: it is closed exactly once.
// `rawFD` is for the one stream thread's sends and receives, without the lock:
// once that thread runs, it alone closes the connection, after its last call
// (the session only closes connections no stream thread was given).
class DataConnection {
public:
    DataConnection(UniqueFd fd, IPv4Address peer) noexcept : peer(peer), rawFD(fd.get()), fd_(std::move(fd)) {}
    DataConnection(const DataConnection&) = delete;
    DataConnection& operator=(const DataConnection&) = delete;

    const IPv4Address peer;
    const int rawFD;

    // The descriptor now, -1 once closed.
    int fd() const;
    bool isOpen() const { return fd() >= 0; }
    // Closes it when still open.
    void close();
    // shutdown(how) when still open (SHUT_WR, SHUT_RDWR, ...).
    void shutdown(int how);
    // A kernel sample, taken under the lock; nullopt once closed.
    std::optional<TCPInfoSample> sample();

private:
    mutable std::mutex mutex_;
    UniqueFd fd_;
};

using DataConnectionRef = std::shared_ptr<DataConnection>;

}  // namespace kestrava
