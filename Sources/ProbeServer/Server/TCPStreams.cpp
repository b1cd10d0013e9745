#include "ProbeServer/Server/TCPStreams.hpp"

#include <cerrno>
#include <chrono>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "ProbeServer/Engine/Sockets/BSDSocket.hpp"

namespace kestrava {

void TCPStreams::send(const DataConnectionRef& connection, std::int64_t slot, const StreamCounterRef& counter,
                      const std::shared_ptr<StopFlag>& stop, const SessionQueueRef& queue,
                      std::span<const std::uint8_t> block) {
    const int fd = connection->rawFD;
    BSDSocket::setTimeout(fd, SO_SNDTIMEO, ioTimeout);
    std::uint64_t total = 0;
    std::size_t offset = 0;
    while (!stop->isSet() && !block.empty()) {
        const ssize_t n = ::send(fd, block.data() + offset, block.size() - offset, MSG_NOSIGNAL);
        if (n > 0) {
            counter->bytes.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
            total += static_cast<std::uint64_t>(n);
            offset += static_cast<std::size_t>(n);
            if (offset >= block.size()) offset = 0;
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        break;
    }
    const std::uint64_t endedNs = SocketSupport::now();
    connection->shutdown(SHUT_WR);
    std::optional<TCPInfoSample> sample = connection->sample();
    // Let what is still queued reach the peer, so that the final sample holds
    // the retransmissions of the whole stream.
    while (sample && sample->sendBufferBytes != 0 && SocketSupport::now() - endedNs < drainNs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::optional<TCPInfoSample> next = connection->sample();
        if (!next) break;
        sample = next;
    }
    queue->post(SessionEvent{SessionEvent::StreamDone{StreamReport{slot, total, endedNs, sample}}});
    connection->close();
}

void TCPStreams::receive(const DataConnectionRef& connection, std::int64_t slot, const StreamCounterRef& counter,
                         const std::shared_ptr<StopFlag>& stop, const SessionQueueRef& queue) {
    const int fd = connection->rawFD;
    BSDSocket::setTimeout(fd, SO_RCVTIMEO, ioTimeout);
    std::vector<std::uint8_t> buffer(receiveBufferSize);
    std::uint64_t total = 0;
    while (!stop->isSet()) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            counter->bytes.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
            total += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        break;
    }
    const std::uint64_t endedNs = SocketSupport::now();
    std::optional<TCPInfoSample> sample = connection->sample();
    connection->shutdown(SHUT_WR);
    queue->post(SessionEvent{SessionEvent::StreamDone{StreamReport{slot, total, endedNs, sample}}});

    // What still arrives is read and dropped for a moment, so that the close
    // does not reset a client that is still sending its last bytes.
    BSDSocket::setTimeout(fd, SO_RCVTIMEO, 0.1);
    const std::uint64_t discardUntil = SocketSupport::now() + drainNs;
    while (SocketSupport::now() < discardUntil) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n > 0) continue;
        if (n == 0) break;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        break;
    }
    connection->close();
}

}  // namespace kestrava
