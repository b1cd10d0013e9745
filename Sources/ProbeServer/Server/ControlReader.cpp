#include "ProbeServer/Server/ControlReader.hpp"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "ProbeServer/Protocol/FrameDecoder.hpp"

namespace kestrava {

void ControlReader::finish() {
    std::lock_guard lock(shared_->mutex);
    shared_->finished = true;
    if (shared_->closeOnExit) shared_->socket.reset();
    shared_->done.release();
}

bool ControlReader::awaitOrHandOver(Shared& shared, double seconds) {
    if (shared.done.try_acquire_for(std::chrono::duration<double>(seconds))) return true;
    std::lock_guard lock(shared.mutex);
    if (shared.finished) return true;
    shared.closeOnExit = true;
    return false;
}

void ControlReader::Shared::frameTaken(std::size_t bodySize) {
    {
        std::lock_guard lock(flowMutex);
        queuedBytes -= static_cast<std::int64_t>(bodySize) + frameCharge;
    }
    room.notify_one();
}

void ControlReader::Shared::wake() {
    { std::lock_guard lock(flowMutex); }
    room.notify_all();
}

bool ControlReader::post(Bytes body) {
    const std::int64_t cost = static_cast<std::int64_t>(body.size()) + frameCharge;
    {
        // While the session is behind, nothing more is read: the socket's
        // buffers fill and TCP slows the client down.
        std::unique_lock lock(shared_->flowMutex);
        while (shared_->queuedBytes > 0 && shared_->queuedBytes + cost > queueLimit_) {
            if (shared_->stop.isSet()) return false;
            shared_->room.wait_for(lock, std::chrono::milliseconds(pollMs));
        }
        shared_->queuedBytes += cost;
    }
    queue_->post(SessionEvent{SessionEvent::Frame{std::move(body)}});
    return true;
}

void ControlReader::run() {
    if (shared_->stop.isSet()) {
        finish();
        return;
    }
    FrameDecoder decoder;
    std::vector<std::uint8_t> buffer(readSize);
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, pollMs);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (n == 0) break;
            if (n < 0) {
                if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) break;
            } else {
                decoder.append(buffer.data(), static_cast<std::size_t>(n));
                try {
                    while (auto body = decoder.next()) {
                        if (!post(std::move(*body))) {
                            finish();
                            return;
                        }
                    }
                } catch (const FrameDecoder::Failure& failure) {
                    queue_->post(SessionEvent{SessionEvent::BadLength{failure.badLength()}});
                    finish();
                    return;
                }
            }
        }
        if (shared_->stop.isSet()) {
            finish();
            return;
        }
    }
    queue_->post(SessionEvent{SessionEvent::Closed{}});
    finish();
}

}  // namespace kestrava
