#include "ProbeServer/Server/TCPStreams.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ProbeServer/Engine/Sockets/BSDSocket.hpp"

namespace kestrava::detail {

void TCPStreams::send(const DataConnectionRef& connection, std::int64_t slot, const StreamCounterRef& counter,
                      const std::shared_ptr<StopFlag>& stop, const SessionQueueRef& queue,
                      std::span<const std::uint8_t> block, const std::shared_ptr<const PayloadFile>& file) {
    const int fd = connection->rawFD;
    BSDSocket::setTimeout(fd, SO_SNDTIMEO, ioTimeout);
    std::uint64_t total = 0;
    // The kernel sends the file's pages without copying them from user memory
    // first: on loopback that copy is a third of a stream's cost, and a few
    // MiB per call instead of one block saves most of the rest. The offset
    // runs over the whole file, a whole number of blocks, so the bytes on the
    // wire are the block repeated either way. Without the file, plain send().
    // A blocking sendfile waits out the send time-out once per pipe-full, so a
    // slow reader could hold a large call for seconds: the file is sent
    // without blocking, and the wait for room is a poll of the same time-out.
    // (sendfile has no MSG_NOSIGNAL: this relies on SIGPIPE being ignored.)
    const bool fromFile =
        !block.empty() && file && file->fd() >= 0 && file->size() > 0 && file->size() % block.size() == 0;
    const int flags = ::fcntl(fd, F_GETFL);
    bool sendingFile = fromFile && flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    std::size_t length = sendingFile ? file->size() : block.size();
    std::size_t offset = 0;
    const auto sendFromMemory = [&] {
        sendingFile = false;
        (void)::fcntl(fd, F_SETFL, flags);
        offset %= block.size();
        length = block.size();
    };
    while (!stop->isSet() && !block.empty()) {
        ssize_t n;
        if (sendingFile) {
            off_t at = static_cast<off_t>(offset);
            n = ::sendfile(fd, file->fd(), &at, length - offset);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd room{fd, POLLOUT, 0};
                (void)::poll(&room, 1, static_cast<int>(ioTimeout * 1000));
                continue;
            }
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                sendFromMemory();
                continue;
            }
        } else {
            n = ::send(fd, block.data() + offset, length - offset, MSG_NOSIGNAL);
        }
        if (n > 0) {
            counter->bytes.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
            total += static_cast<std::uint64_t>(n);
            offset += static_cast<std::size_t>(n);
            if (offset >= length) offset = 0;
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        break;
    }
    const UptimeInstant ended = UptimeClock::now();
    connection->shutdown(SHUT_WR);
    std::optional<TCPInfoSample> sample = connection->sample();
    // Let what is still queued reach the peer, so that the final sample holds
    // the retransmissions of the whole stream.
    while (sample && sample->sendBufferBytes != 0 && UptimeClock::now() - ended < drain) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::optional<TCPInfoSample> next = connection->sample();
        if (!next) break;
        sample = next;
    }
    queue->post(SessionEvent{SessionEvent::StreamDone{StreamReport{slot, total, ended, sample}}});
    connection->close();
}

void TCPStreams::receive(const DataConnectionRef& connection, std::int64_t slot, const StreamCounterRef& counter,
                         const std::shared_ptr<StopFlag>& stop, const SessionQueueRef& queue) {
    const int fd = connection->rawFD;
    BSDSocket::setTimeout(fd, SO_RCVTIMEO, ioTimeout);
    // Wake this thread once per buffer rather than once per segment: the
    // wake-ups are paid by the sender (on loopback, the client's own thread).
    // The receive time-out still returns what has come, so slow links only
    // see their counter move in larger steps.
    const int lowWater = static_cast<int>(receiveBufferSize);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater);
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
    const UptimeInstant ended = UptimeClock::now();
    std::optional<TCPInfoSample> sample = connection->sample();
    connection->shutdown(SHUT_WR);
    queue->post(SessionEvent{SessionEvent::StreamDone{StreamReport{slot, total, ended, sample}}});

    // What still arrives is read and dropped for a moment, so that the close
    // does not reset a client that is still sending its last bytes.
    BSDSocket::setTimeout(fd, SO_RCVTIMEO, 0.1);
    const UptimeInstant discardUntil = UptimeClock::now() + drain;
    while (UptimeClock::now() < discardUntil) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n > 0) continue;
        if (n == 0) break;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        break;
    }
    connection->close();
}

}  // namespace kestrava::detail
