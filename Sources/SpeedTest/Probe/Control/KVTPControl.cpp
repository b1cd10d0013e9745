#include "SpeedTest/Probe/Control/KVTPControl.hpp"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <vector>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/SocketCalls.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Protocol/KVTPFrame.hpp"
#include "SpeedTest/Probe/Protocol/KVTPPreamble.hpp"
#include "SpeedTest/Probe/Sockets/Blocking.hpp"

namespace kestrava {

namespace {

std::exception_ptr failure(ProbeFailure f) { return std::make_exception_ptr(std::move(f)); }

// Reader groups of connections closed on their own reader thread: a group
// cannot be destroyed by its own thread, so it waits here until that thread
// has finished and another thread (or the exit) joins it.
std::mutex orphansMutex;
std::vector<std::unique_ptr<ThreadGroup>>& orphans() {
    static std::vector<std::unique_ptr<ThreadGroup>> groups;
    return groups;
}

}  // namespace

// What the reader thread shares with the connection; the reader holds only this,
// so a connection dropped without close() still ends its thread.
struct KVTPControl::Shared {
    std::shared_ptr<TCPSocket> socket;
    std::shared_ptr<Mailbox<KVTPIncoming>> messages;
    std::shared_ptr<PeerHub> hub;
    std::shared_ptr<StopFlag> stop;
    std::shared_ptr<std::atomic<bool>> relaying;
    std::atomic<std::thread::id> readerId{};
};

KVTPControl::KVTPControl(std::shared_ptr<TCPSocket> socket, IPv4Address host, std::uint16_t port)
    : socket_(std::move(socket)),
      messages_(std::make_shared<Mailbox<KVTPIncoming>>()),
      hub_(std::make_shared<PeerHub>()),
      host_(host),
      port_(port),
      stop_(std::make_shared<StopFlag>()),
      sendLock_(std::make_shared<std::mutex>()),
      relaying_(std::make_shared<std::atomic<bool>>(false)),
      reader_(std::make_unique<ThreadGroup>()) {}

void KVTPControl::adoptOrphan(std::unique_ptr<ThreadGroup> group) {
    std::lock_guard lock(orphansMutex);
    orphans().push_back(std::move(group));
}

void KVTPControl::reapOrphans() {
    std::vector<std::unique_ptr<ThreadGroup>> finished;
    {
        std::lock_guard lock(orphansMutex);
        auto& list = orphans();
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->running() == 0) {
                finished.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Destroyed outside the lock: each joins its finished thread.
}

KVTPControl::~KVTPControl() { close(); }

UptimeInstant KVTPControl::deadlineAfter(double seconds) { return UptimeClock::now() + waitFromSeconds(seconds); }

double KVTPControl::secondsUntil(UptimeInstant deadline) {
    const double left = secondsOf(deadline - UptimeClock::now());
    return left > 0.001 ? left : 0.001;
}

std::shared_ptr<KVTPControl> KVTPControl::open(IPv4Address host, std::uint16_t port,
                                               std::optional<std::uint32_t> interfaceIndex, double timeout,
                                               std::stop_token stop) {
    reapOrphans();
    auto socket = Blocking::run(
        [&](const std::shared_ptr<StopFlag>& flag) {
            return TCPSocket::connect(host, port, interfaceIndex, timeout, flag);
        },
        stop);
    SocketSupport::setOption(socket->fd(), IPPROTO_TCP, TCP_NODELAY, 1);
    setSocketTimeout(socket->fd(), SO_SNDTIMEO, 5);
    setSocketTimeout(socket->fd(), SO_RCVTIMEO, 0.25);

    auto control = std::make_shared<KVTPControl>(socket, host, port);
    try {
        writeAll(*socket, KVTPPreamble::opening('C'));
    } catch (...) {
        socket->close();
        throw;
    }
    auto shared = std::make_shared<Shared>();
    shared->socket = control->socket_;
    shared->messages = control->messages_;
    shared->hub = control->hub_;
    shared->stop = control->stop_;
    shared->relaying = control->relaying_;
    control->shared_ = shared;
    control->reader_->spawn("Kestrava.kvtp.control", QualityOfService::userInitiated, [shared] { readLoop(shared); });
    return control;
}

void KVTPControl::readLoop(const std::shared_ptr<Shared>& s) {
    s->readerId = std::this_thread::get_id();
    TCPSocket& socket = *s->socket;
    auto end = [&](std::exception_ptr error) { s->messages->finish(std::move(error)); };
    auto cancelled = [&] { end(std::make_exception_ptr(ProbeCancelled())); };
    // A probe that closes before its first reply turned the connection away
    // (its table of waiting connections was full), not a test cut short.
    bool answered = false;
    auto closed = [&] {
        return answered ? ProbeFailure::closed()
                        : ProbeFailure::socket(
                              "O Kestrava Probe recusou a conexão antes de responder: está com conexões "
                              "demais no momento. Tente de novo em instantes.");
    };

    // Exactly size bytes into out; false when the loop must end (already reported).
    auto readExactly = [&](std::uint8_t* out, std::size_t size) -> bool {
        std::size_t have = 0;
        std::optional<UptimeInstant> firstByteAt;
        while (have < size) {
            if (s->stop->isSet()) {
                cancelled();
                return false;
            }
            const ssize_t n = socket.receive(out + have, size - have);
            if (n > 0) {
                if (!firstByteAt) firstByteAt = UptimeClock::now();
                have += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0) {
                end(failure(closed()));
                return false;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (firstByteAt && UptimeClock::now() - *firstByteAt >= frameTimeout) {
                    end(failure(ProbeFailure::noResponse("mensagem incompleta")));
                    return false;
                }
                continue;
            }
            const ProbeFailure broken = ProbeFailure::transfer(errno);
            end(failure(broken.kind() == ProbeFailure::Kind::closed ? closed() : broken));
            return false;
        }
        return true;
    };

    // A probe that keeps sending while the engine is not reading fills the
    // mailbox; past its bound the connection ends rather than the memory.
    auto queue = [&](KVTPIncoming message, std::size_t bytes) {
        if (s->messages->push(std::move(message), bytes)) return true;
        end(failure(ProbeFailure::protocolViolation("mensagens de controle demais sem que este app as lesse")));
        return false;
    };

    std::vector<std::uint8_t> body;
    for (;;) {
        if (s->stop->isSet()) return cancelled();
        std::uint8_t header[4];
        if (!readExactly(header, sizeof header)) return;
        const auto n = KVTPFrame::acceptedLength(std::span<const std::uint8_t, 4>(header));
        if (!n) return end(failure(ProbeFailure::protocolViolation("tamanho de mensagem de controle inválido")));
        body.resize(*n);
        if (!readExactly(body.data(), *n)) return;
        answered = true;

        KVTPIncoming message;
        try {
            message = KVTPIncoming::decode(std::span<const std::uint8_t>(body));
        } catch (...) {
            return end(std::current_exception());
        }

        if (auto* error = message.get<KVTPIncoming::Error>(); error && s->relaying->load() && error->code == "peer") {
            if (!s->hub->failOldest(failure(ProbeFailure::probeError("peer", error->message))) &&
                !queue(std::move(message), *n))
                return;
        } else if (auto* relayed = message.get<KVTPIncoming::PeerMessage>()) {
            if (relayed->message && !queue(*relayed->message, *n)) return;
        } else if (message.is<KVTPIncoming::PeerClosed>()) {
            s->hub->dispatch(message);
            s->hub->close(failure(ProbeFailure::closed()));
            return end(failure(ProbeFailure::closed()));
        } else if (message.is<PeerCounters>() || message.is<KVTPIncoming::PeerEchoReply>() ||
                   message.is<KVTPIncoming::PeerUdpProgress>() || message.is<KVTPIncoming::PeerUdpSent>() ||
                   message.is<PeerUDPLive>() || message.is<PeerUDPSummary>() ||
                   message.is<KVTPIncoming::PeerLoadStarted>() || message.is<KVTPIncoming::PeerLoadSnapshot>() ||
                   message.is<KVTPIncoming::PeerLoadStopped>() || message.is<KVTPIncoming::PeerTcpOpen>() ||
                   message.is<KVTPIncoming::PeerUdpRegistered>() ||
                   (message.is<KVTPIncoming::Info>() && s->relaying->load())) {
            // While relaying, an "info" can only be the origin's own answer
            // (the target's come wrapped): a sign of life asked for on the hub.
            s->hub->dispatch(message);
        } else if (!queue(std::move(message), *n)) {
            return;
        }
        if (s->stop->isSet()) return cancelled();
    }
}

void KVTPControl::send(const KVTPOutgoing& message) {
    if (relaying_->load() && !message.isOriginRequest()) return sendRaw(KVTPOutgoing::wrapped(message));
    sendRaw(message);
}

void KVTPControl::sendRaw(const KVTPOutgoing& message) {
    const auto frame = message.frame();
    std::lock_guard lock(*sendLock_);
    writeAll(*socket_, frame);
}

void KVTPControl::sendQuietly(const KVTPOutgoing& message) noexcept {
    try {
        send(message);
    } catch (...) {}
}

KVTPIncoming KVTPControl::next(double timeout, const std::string& waitingFor, std::stop_token stop) {
    const auto deadline = deadlineAfter(timeout);
    for (;;) {
        try {
            KVTPIncoming message = messages_->next(secondsUntil(deadline), stop);
            if (message.is<KVTPIncoming::Unknown>()) continue;
            return message;
        } catch (const Mailbox<KVTPIncoming>::Timeout&) {
            throw ProbeFailure::noResponse(waitingFor);
        }
    }
}

std::optional<KVTPIncoming> KVTPControl::poll() {
    for (;;) {
        auto message = messages_->poll();
        if (message && message->is<KVTPIncoming::Unknown>()) continue;
        return message;
    }
}

void KVTPControl::throwIfFailure(const KVTPIncoming& message) {
    if (auto* busy = message.get<KVTPIncoming::Busy>()) throw ProbeFailure::busy(busy->message);
    auto* error = message.get<KVTPIncoming::Error>();
    if (!error) return;
    if (!error->code) throw ProbeFailure::probeError(std::nullopt, error->message);
    if (*error->code == "protocol") throw ProbeFailure::incompatible(error->message);
    if (*error->code == "limits") throw ProbeFailure::limits(error->message);
    if (*error->code == "busy") throw ProbeFailure::busy(error->message);
    throw ProbeFailure::probeError(error->code, error->message);
}

KVTPControl::Peer KVTPControl::openPeer(IPv4Address origin, std::uint16_t originPort,
                                        std::optional<std::uint32_t> interfaceIndex, double timeout, IPv4Address target,
                                        std::uint16_t targetPort, std::stop_token stop) {
    auto control = open(origin, originPort, interfaceIndex, timeout, stop);
    try {
        control->send(KVTPOutgoing::Hello{KVTP::clientDescription()});
        auto info = control->expect(
            5, "apresentação da origem (welcome)",
            [](const KVTPIncoming& m) -> std::optional<speedresult::ProbeInfo> {
                if (auto* w = m.get<KVTPIncoming::Welcome>()) return w->probe;
                return std::nullopt;
            },
            stop);
        if (!info.supportsPeer())
            throw ProbeFailure::probeError("peer", "O Probe de origem (versão " + info.version.value_or("antiga") +
                                                       ") não faz teste entre Probes: atualize-o para a 1.3.0.");
        control->send(KVTPOutgoing::PeerOpen{target.description(), targetPort});
        auto ready = control->expect(
            8, "conexão da origem com o destino",
            [](const KVTPIncoming& m) -> std::optional<PeerReady> {
                if (auto* r = m.get<PeerReady>()) return *r;
                return std::nullopt;
            },
            stop);
        control->relaying_->store(true);
        control->startOriginKeepalive();
        return Peer{control, std::move(info), std::move(ready)};
    } catch (...) {
        control->close();
        throw;
    }
}

void KVTPControl::startOriginKeepalive() {
    std::lock_guard lock(keepaliveMutex_);
    if (keepaliveStop_) return;
    keepaliveStop_ = std::make_shared<StopFlag>();
    auto stop = keepaliveStop_;
    auto socket = socket_;
    auto sendLock = sendLock_;
    const auto frame = KVTPOutgoing(KVTPOutgoing::Keepalive{}).frame();
    keepalive_.spawn("Kestrava.kvtp.keepalive", QualityOfService::userInitiated, [stop, socket, sendLock, frame] {
        std::mutex sleepMutex;
        std::condition_variable_any sleeper;
        while (!stop->isSet()) {
            try {
                // Straight to the origin, never wrapped.
                std::lock_guard lock(*sendLock);
                writeAll(*socket, frame);
            } catch (...) {}
            std::unique_lock lock(sleepMutex);
            sleeper.wait_for(lock, stop->token(), std::chrono::seconds(1), [] { return false; });
        }
    });
}

void KVTPControl::close() {
    std::call_once(closed_, [this] {
        {
            std::lock_guard lock(keepaliveMutex_);
            if (keepaliveStop_) keepaliveStop_->set();
        }
        keepalive_.wait();
        if (relaying_->load()) {
            try {
                sendRaw(KVTPOutgoing::PeerClose{});
            } catch (...) {}
        }
        hub_->close(failure(ProbeFailure::closed()));
        stop_->set();
        socket_->shutdown();
        // A hub handler that drops the last holder closes on the reader thread
        // itself, which then ends on the stop flag before its next receive.
        if (shared_ && shared_->readerId.load() == std::this_thread::get_id())
            adoptOrphan(std::move(reader_));
        else
            reader_->wait();
        socket_->close();
    });
}

}  // namespace kestrava
