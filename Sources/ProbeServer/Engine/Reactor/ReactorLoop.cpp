#include "ProbeServer/Engine/Reactor/ReactorLoop.hpp"

#include "Platform/SystemErrorText.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "LanCore/Formatting/Fmt.hpp"
#include "ProbeServer/Engine/Sockets/BSDSocket.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"

namespace kestrava {

namespace {

int neededFor(std::uint8_t type) {
    switch (type) {
    case 'C': return PendingSocket::preambleLength;
    case 'D': return PendingSocket::dataLength;
    default: return PendingSocket::loadLength;
    }
}

}  // namespace

ReactorLoop::ReactorLoop(Reactor& reactor, ReactorHost& host)
    : reactor_(reactor), host_(host), events_(eventCapacity), readBuffer_(readBufferSize) {
    const auto block = host.payloadBlock();
    block_.assign(block.begin(), block.end());
    deadlines_.reserve(256);
    load_ = host.makeLoadHandler(*this);
}

ReactorLoop::~ReactorLoop() = default;

void ReactorLoop::run() {
    while (!host_.isStopping()) {
        UptimeInstant now = UptimeClock::now();
        UptimeInstant wakeAt = now + longestWait;
        if (deadlineHead_ < deadlines_.size()) wakeAt = std::min(wakeAt, deadlines_[deadlineHead_].at);
        if (load_) {
            if (auto next = load_->nextWake()) wakeAt = std::min(wakeAt, *next);
        }

        const int n = reactor_.epoll().wait(events_, wakeAt - now);
        if (n < 0) {
            if (n != -EINTR) {
                ++waitFailures_;
                if (std::has_single_bit(static_cast<std::uint64_t>(waitFailures_)))
                    host_.logWarning("Reator " + std::to_string(reactor_.index()) + ": epoll_wait falhou (" +
                                     systemErrorText(-n) + ")");
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            continue;
        }
        for (int i = 0; i < n; ++i) onEvent(events_[static_cast<std::size_t>(i)]);

        now = UptimeClock::now();
        expireDeadlines(now);
        if (load_) load_->fireWakes(now);
    }
    shutdown();
}

void ReactorLoop::onEvent(const epoll_event& event) {
    const int fd = tagDescriptor(event.data.u64);
    if (fd == reactor_.wakeDescriptor()) {
        reactor_.drainWake();
        drainInbox();
        return;
    }
    if (auto it = pending_.find(fd); it != pending_.end()) {
        if (tagMatches(event.data.u64, it->second.id)) readPreamble(it->second);
        return;
    }
    if (load_) load_->handle(fd, event.data.u64, event.events);
}

void ReactorLoop::drainInbox() {
    Reactor::Inbox inbox = reactor_.takeInbox();
    const UptimeInstant deadline = UptimeClock::now() + host_.preambleTimeout();
    for (AcceptedSocket& accepted : inbox.sockets) {
        const int fd = accepted.fd.get();
        PendingSocket socket;
        socket.fd = std::move(accepted.fd);
        socket.id = accepted.id;
        socket.peer = accepted.peer;
        const std::uint64_t id = socket.id;
        pending_.insert_or_assign(fd, std::move(socket));
        if (reactor_.epoll().add(fd, EPOLLIN, tag(fd, id)) != 0) {
            // Not watchable: it could never finish its preamble.
            closePending(fd);
            continue;
        }
        deadlines_.push_back({fd, id, deadline});
    }
    for (ReactorCommand& command : inbox.commands) {
        if (load_) load_->closeRun(command.runID);
        if (command.done) command.done->leave();
    }
    for (const std::uint64_t id : inbox.evictions) evict(id);
}

void ReactorLoop::evict(std::uint64_t id) {
    const auto holds = [&] {
        return std::find_if(pending_.begin(), pending_.end(), [&](const auto& entry) { return entry.second.id == id; });
    };
    auto it = holds();
    if (it == pending_.end()) return;
    // A client whose opening bytes are already here is served, not closed.
    readPreamble(it->second);
    it = holds();
    if (it == pending_.end()) return;
    const std::string peer = it->second.peer.description();
    host_.logRepeated(
        peer + " lugar pendente",
        "Conexão pendente de " + peer + " fechada para dar lugar a outro endereço: muitas conexões pendentes");
    closePending(it->first);
}

void ReactorLoop::readPreamble(PendingSocket& socket) {
    const int fd = socket.fd.get();
    for (;;) {
        const ssize_t n =
            ::recv(fd, socket.bytes.data() + socket.have, static_cast<std::size_t>(socket.need - socket.have), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            closePending(fd);
            return;
        }
        if (n == 0) {
            closePending(fd);
            return;
        }
        const int from = socket.have;
        socket.have += static_cast<int>(n);
        for (int i = from; i < socket.have && i < PendingSocket::preambleLength; ++i) {
            const std::uint8_t byte = socket.bytes[static_cast<std::size_t>(i)];
            const bool good =
                i < 8 ? byte == KVTPServer::preamble[static_cast<std::size_t>(i)] : KVTPServer::isConnectionType(byte);
            if (!good) {
                host_.logRepeated(socket.peer.description() + " preâmbulo inválido",
                                  "Preâmbulo inválido de " + socket.peer.description() + ": conexão fechada");
                closePending(fd);
                return;
            }
            if (i == 8) socket.need = neededFor(byte);
        }
        if (socket.have >= socket.need) {
            switch (socket.bytes[8]) {
            case 'D': handOffData(fd); return;
            case 'C': handOffControl(fd); return;
            default: admitLoad(fd); return;
            }
        }
    }
}

void ReactorLoop::closePending(int fd) {
    auto it = pending_.find(fd);
    if (it == pending_.end()) return;
    const std::uint64_t id = it->second.id;
    pending_.erase(it);  // closing also drops the epoll registration
    host_.preambleSettled(id);
}

void ReactorLoop::expireDeadlines(UptimeInstant now) {
    while (deadlineHead_ < deadlines_.size() && deadlines_[deadlineHead_].at <= now) {
        const Deadline entry = deadlines_[deadlineHead_++];
        auto it = pending_.find(entry.fd);
        if (it != pending_.end() && it->second.id == entry.id) {
            host_.logRepeated(it->second.peer.description() + " preâmbulo atrasado",
                              "Preâmbulo de " + it->second.peer.description() + " não chegou em " +
                                  Fmt::seconds(secondsOf(host_.preambleTimeout())) + ": conexão fechada");
            closePending(entry.fd);
        }
    }
    if (deadlineHead_ == deadlines_.size()) {
        deadlines_.clear();
        deadlineHead_ = 0;
    } else if (deadlineHead_ > compactAfter && deadlineHead_ * 2 > deadlines_.size()) {
        deadlines_.erase(deadlines_.begin(), deadlines_.begin() + static_cast<std::ptrdiff_t>(deadlineHead_));
        deadlineHead_ = 0;
    }
}

PendingSocket ReactorLoop::detach(int fd) {
    auto it = pending_.find(fd);
    PendingSocket socket = std::move(it->second);
    pending_.erase(it);
    (void)reactor_.epoll().remove(fd);
    BSDSocket::setBlocking(fd);
    host_.preambleSettled(socket.id);
    return socket;
}

void ReactorLoop::handOffControl(int fd) {
    PendingSocket socket = detach(fd);
    if (host_.isStopping()) return;
    host_.startControlSession(std::move(socket.fd), socket.peer);
}

void ReactorLoop::handOffData(int fd) {
    PendingSocket socket = detach(fd);
    const auto hello = DataHello::parse(ByteView(socket.bytes.data() + PendingSocket::preambleLength,
                                                 PendingSocket::dataLength - PendingSocket::preambleLength));
    if (!hello) return;
    host_.routeData(std::move(socket.fd), socket.peer, *hello);
}

void ReactorLoop::admitLoad(int fd) {
    auto it = pending_.find(fd);
    PendingSocket socket = std::move(it->second);
    pending_.erase(it);
    host_.preambleSettled(socket.id);
    if (load_) {
        load_->admit(std::move(socket));
        return;
    }
    refuseLoad(socket);
}

void ReactorLoop::refuseLoad(const PendingSocket& socket) {
    // No load run can exist without a handler: "no run" (reason 1).
    const std::uint8_t reply[2] = {'N', 1};
    (void)::send(socket.fd.get(), reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
    host_.logRepeated(socket.peer.description() + " carga recusada",
                      "Conexão de carga de " + socket.peer.description() + " recusada (motivo 1)");
}

void ReactorLoop::shutdown() {
    Reactor::Inbox inbox = reactor_.closeInbox();
    for (const AcceptedSocket& accepted : inbox.sockets) host_.preambleSettled(accepted.id);
    inbox.sockets.clear();
    for (const auto& [fd, socket] : pending_) host_.preambleSettled(socket.id);
    pending_.clear();
    deadlines_.clear();
    deadlineHead_ = 0;
    if (load_) load_->shutdown();
    for (ReactorCommand& command : inbox.commands)
        if (command.done) command.done->leave();
}

}  // namespace kestrava
