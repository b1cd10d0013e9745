#include "SpeedTest/Probe/Planes/LocalUDPSender.hpp"

#include <cerrno>
#include <sys/socket.h>
#include <sys/time.h>

#include "Platform/SocketCalls.hpp"
#include "SpeedTest/Probe/Planes/SocketBuffer.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

namespace kestrava {
using detail::requestSocketBuffer;

LocalUDPSender::LocalUDPSender(IPv4Address host, std::uint16_t port, std::optional<std::uint32_t> interfaceIndex,
                               const KVTPSession& session, const UDPPacingPlan& plan) {
    auto socket = DatagramSocket::open(interfaceIndex);
    const int fd = socket->fd();
    grantedSendBuffer_ = requestSocketBuffer(fd, SO_SNDBUF, sendBufferBytes);
    setSocketTimeout(fd, SO_RCVTIMEO, 0.1);
    const sockaddr_in to = host.socketAddress(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        const int error = errno;
        socket->close();
        throw ProbeFailure::connect(error, host.description() + ":" + std::to_string(port) + "/UDP");
    }
    shared_->socket = std::move(socket);
    shared_->session = session;
    shared_->plan = plan;
}

LocalUDPSender::~LocalUDPSender() { stop(); }

void LocalUDPSender::start() {
    std::call_once(started_, [this] {
        auto shared = shared_;
        threads_.spawn("Kestrava.kvtp.udp.send", QualityOfService::userInteractive, [shared] {
            const int fd = shared->socket->fd();
            const auto send = [fd](const std::uint8_t* bytes, std::size_t size) {
                return ::send(fd, bytes, size, MSG_NOSIGNAL) < 0 ? errno : 0;
            };
            const auto outcome = UDPPacedSender::run(shared->plan, shared->session, send, shared->stop, shared->live);
            std::lock_guard lock(shared->mutex);
            shared->result = outcome;
        });
    });
}

void LocalUDPSender::stop() {
    std::call_once(stopped_, [this] {
        shared_->stop.set();
        threads_.wait();
        if (shared_->socket) shared_->socket->close();
    });
}

std::optional<UDPPacedSender::Outcome> LocalUDPSender::result() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->result;
}

std::optional<UDPSenderPlane::Outcome> LocalUDPSender::outcome() const {
    const auto r = result();
    if (!r) return std::nullopt;
    return Outcome{r->sent, r->refused};
}

}  // namespace kestrava
