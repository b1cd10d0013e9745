#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>

#include "Base/StopFlag.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/GuardedFd.hpp"
#include "Platform/UniqueFd.hpp"

namespace kestrava {

// One connected IPv4 TCP socket in blocking mode, shared by the threads that
// read and write it. Shut down and closed at most once each, whichever thread
// asks first; the last holder's release closes it. Calls that may overlap a
// close go through use(): the close waits for them.
class TCPSocket {
public:
    // Connects with a deadline of max(timeout, 0.05 s), testing it and the
    // stop flag between polls of 100 ms; bound to the interface when an index
    // other than 0 is given. Throws ProbeFailure, or ProbeCancelled when the
    // stop flag is set during the wait.
    static std::shared_ptr<TCPSocket> connect(IPv4Address address, std::uint16_t port,
                                              std::optional<std::uint32_t> interfaceIndex, double timeout,
                                              const std::shared_ptr<StopFlag>& stop = nullptr);

    TCPSocket(UniqueFd fd, std::string peer) noexcept;
    TCPSocket(const TCPSocket&) = delete;
    TCPSocket& operator=(const TCPSocket&) = delete;

    // Borrowed, for options set before other threads use the socket.
    int fd() const noexcept { return fd_.raw(); }
    // "address:port".
    const std::string& peer() const noexcept { return peer_; }
    bool isClosed() const noexcept { return fd_.isClosed(); }
    bool isShutdown() const noexcept { return fd_.isShutdown(); }

    // call(fd) unless closed; closedResult (errno EBADF) once it is.
    template <typename Call, typename Result = std::invoke_result_t<Call, int>>
    Result use(Call&& call, Result closedResult) const {
        return fd_.use(std::forward<Call>(call), closedResult);
    }
    // One recv(); -1 with EBADF once closed.
    ssize_t receive(void* buffer, std::size_t size, int flags = 0) const noexcept;

    // Both directions, once, never after close: a receive blocked on another
    // thread then sees end of stream.
    void shutdown() noexcept;
    // Shuts down, waits for the calls in flight, then closes.
    void close() noexcept;

private:
    GuardedFd fd_;
    std::string peer_;
};

// Writes every byte before the socket's send time-out. Throws ProbeFailure:
// closed once the socket was shut down, stalled when the time-out ran out,
// a transfer failure otherwise.
void writeAll(TCPSocket& socket, std::span<const std::uint8_t> bytes);

}  // namespace kestrava
