#include "ProbeServer/Server/ServerCore.hpp"

#include "Platform/SystemErrorText.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "LanCore/Formatting/Fmt.hpp"
#include "Platform/Threads/ThreadStartError.hpp"
#include "ProbeServer/Engine/Reactor/CompletionGroup.hpp"
#include "ProbeServer/Engine/Reactor/LoadConnectionHandler.hpp"
#include "ProbeServer/Engine/Reactor/ReactorLoop.hpp"
#include "ProbeServer/Protocol/ServerMessage.hpp"
#include "ProbeServer/Server/ControlSession.hpp"

namespace kestrava {

namespace {
constexpr Duration hostInfoMaxAge = std::chrono::seconds(5);
}  // namespace

std::vector<std::uint8_t> ServerCore::makeBlock() {
    std::vector<std::uint8_t> block(blockSize);
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (std::size_t word = 0; word < blockSize / 8; ++word) {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        const std::uint64_t value = s * 0x2545F4914F6CDD1Dull;
        for (int b = 0; b < 8; ++b)
            block[word * 8 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(value >> (8 * b));
    }
    return block;
}

ServerCore::ServerCore(Parts parts)
    : configuration_(std::move(parts.configuration)),
      timeouts_(ServerTimeouts::of(configuration_)),
      port_(parts.port),
      listenSocket_(std::move(parts.listenSocket)),
      udpSocket_(std::move(parts.udpSocket)),
      listenFD_(listenSocket_.get()),
      udp_(udpSocket_.get()),
      board_(std::move(parts.board)),
      hostInfo_(std::move(parts.hostInfo)),
      logger_(std::move(parts.logger)),
      stopFlag_(std::make_shared<StopFlag>()),
      reactors_(std::move(parts.reactors)),
      loadCapability_(parts.loadCapability),
      services_(std::move(parts.services)),
      block_(makeBlock()),
      threads_(std::make_unique<ThreadTracker>(stopFlag_)) {}

ServerCore::~ServerCore() {
    stopFlag_->set();
    for (auto& reactor : reactors_) reactor->wakeUp();
    threads_.reset();
}

void ServerCore::logDebug(const std::string& message) {
    if (logger_) logger_->debug(message);
}
void ServerCore::logWarning(const std::string& message) {
    if (logger_) logger_->warning(message);
}
void ServerCore::logInfo(const std::string& message) {
    if (logger_) logger_->info(message);
}

void ServerCore::start() {
    // Warm the host description so that the first hello does not wait for it.
    threads_->spawn("Kestrava.probe.hostinfo", QualityOfService::utility,
                    [this] { (void)hostInfo_->snapshot(hostInfoMaxAge); });
    if (services_.udpService)
        threads_->spawn("Kestrava.probe.udp", QualityOfService::userInteractive,
                        [this] { services_.udpService(*this); });
    for (auto& reactor : reactors_) {
        Reactor* r = reactor.get();
        threads_->spawn("Kestrava.probe.reactor." + std::to_string(r->index()), QualityOfService::userInitiated,
                        [this, r] {
                            ReactorLoop loop(*r, *this);
                            loop.run();
                        });
    }
    threads_->spawn("Kestrava.probe.accept", QualityOfService::userInitiated, [this] { acceptLoop(); });
    threads_->spawn("Kestrava.probe.counters", QualityOfService::utility, [this] { countersLoop(); });
}

void ServerCore::stop() {
    if (stopped_) return;
    stopFlag_->set();
    countersWake_.release();
    for (const SessionQueueRef& queue : controlQueues_.copy()) queue->post(SessionEvent{SessionEvent::Shutdown{}});
    for (auto& reactor : reactors_) reactor->wakeUp();
    ::shutdown(listenFD_, SHUT_RDWR);
    // Wakes the UDP service's receive at once instead of at its 0.5 s time-out.
    ::shutdown(udp_.fd(), SHUT_RDWR);
    if (!threads_->waitAll(timeouts_.stopWait))
        logWarning("Algumas threads não terminaram em " + Fmt::seconds(configuration_.timeouts.stopWait) +
                   " ao parar o servidor");
    listenSocket_.reset();
    udpSocket_.reset();
    stopped_ = true;
}

void ServerCore::acceptLoop() {
    std::uint64_t failures = 0;
    std::size_t handedOver = 0;
    while (!isStopping()) {
        pollfd p{listenFD_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 500);
        if (ready < 0) {
            if (errno == EINTR) continue;
            if (isStopping()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (ready == 0) continue;
        if (isStopping()) return;
        for (int attempt = 0; attempt < acceptBurst; ++attempt) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            UniqueFd fd(
                ::accept4(listenFD_, reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (fd) {
                failures = 0;
                handOver(std::move(fd), IPv4Address(from.sin_addr), handedOver);
                continue;
            }
            const int code = errno;
            if (code == EINTR || code == ECONNABORTED) continue;
            if (code == EAGAIN || code == EWOULDBLOCK) break;
            if (isStopping()) return;
            ++failures;
            if (std::has_single_bit(failures))
                logWarning(std::string("Falha ao aceitar conexão TCP: ") + systemErrorText(code));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            break;
        }
    }
}

void ServerCore::handOver(UniqueFd fd, IPv4Address peer, std::size_t& handedOver) {
    const std::int64_t total = std::max<std::int64_t>(1, configuration_.limits.pendingPreambles);
    const std::int64_t pending = preambleConnections.load();
    if (pending >= total) {
        logDebug("Conexão de " + peer.description() + " recusada: muitas conexões pendentes");
        return;
    }
    // One address cannot fill the probe-wide table and keep everyone else
    // out. The cap bites once the table is half full: a load test's burst of
    // connections from its one client is not cut short while there is room.
    const std::int64_t perAddress = std::max<std::int64_t>(1, configuration_.limits.pendingPreamblesPerAddress);
    const bool crowded = pending >= total / 2;
    const bool room = pendingByAddress_.with([&](auto& table) {
        std::int64_t& held = table[peer.raw];
        if (crowded && held >= perAddress) return false;
        ++held;
        return true;
    });
    if (!room) {
        logDebug("Conexão de " + peer.description() + " recusada: muitas conexões pendentes deste endereço");
        return;
    }
    preambleConnections.fetch_add(1);
    Reactor& reactor = *reactors_[handedOver % reactors_.size()];
    ++handedOver;
    if (!reactor.post(AcceptedSocket{std::move(fd), peer})) preambleSettled(peer);
}

void ServerCore::preambleSettled(IPv4Address peer) noexcept {
    preambleConnections.fetch_sub(1);
    pendingByAddress_.with([&](auto& table) {
        auto it = table.find(peer.raw);
        if (it != table.end() && --it->second <= 0) table.erase(it);
    });
}

void ServerCore::countersLoop() {
    std::uint64_t lastEchoes = 0, lastDiscoveries = 0, lastRefused = 0;
    while (!isStopping()) {
        (void)countersWake_.try_acquire_for(std::chrono::seconds(1));
        if (isStopping()) return;
        const std::uint64_t e = echoes.load(), d = discoveries.load(), r = refusedReplies.load();
        if (e == lastEchoes && d == lastDiscoveries && r == lastRefused) continue;
        const bool refusedMore = r != lastRefused;
        board_->update([&](ProbeServerStatus& status) {
            status.echoesAnswered = e;
            status.discoveriesAnswered = d;
            status.udpRepliesRefused = r;
            if (refusedMore) status.lastRefusalAt = std::chrono::system_clock::now();
        });
        lastEchoes = e;
        lastDiscoveries = d;
        lastRefused = r;
    }
}

std::shared_ptr<SessionEntry> ServerCore::session(const SessionToken& token) const {
    return sessions_.with([&](const auto& table) -> std::shared_ptr<SessionEntry> {
        auto it = table.find(token);
        return it == table.end() ? nullptr : it->second;
    });
}

void ServerCore::addSession(const SessionToken& token, std::shared_ptr<SessionEntry> entry) {
    sessions_.with([&](auto& table) { table[token] = std::move(entry); });
}

void ServerCore::removeSession(const SessionToken& token) {
    sessions_.with([&](auto& table) { table.erase(token); });
}

void ServerCore::addControlQueue(const SessionQueueRef& queue) {
    controlQueues_.with([&](auto& queues) { queues.push_back(queue); });
}

void ServerCore::removeControlQueue(const SessionQueueRef& queue) {
    controlQueues_.with([&](auto& queues) { std::erase(queues, queue); });
}

bool ServerCore::requestLoadStop() {
    SessionQueueRef queue =
        loadRun.with([](const auto& active) -> SessionQueueRef { return active ? active->queue : nullptr; });
    if (!queue) return false;
    queue->post(SessionEvent{SessionEvent::StopLoad{}});
    return true;
}

void ServerCore::closeLoadConnections(std::uint64_t runID) {
    auto group = std::make_shared<CompletionGroup>();
    for (auto& reactor : reactors_) {
        group->enter();
        if (!reactor->post(ReactorCommand{runID, group})) group->leave();
    }
    if (!group->waitFor(2.0)) logWarning("Bombardeio: os reatores não fecharam as conexões de carga em 2 s");
}

void ServerCore::routeData(UniqueFd fd, IPv4Address peer, const DataHello& hello) {
    SessionQueueRef queue = pendingTCP.with([&](const auto& pending) -> SessionQueueRef {
        if (pending && pending->first == hello.session) return pending->second;
        return nullptr;
    });
    if (!queue) {
        logDebug("Conexão de dados de " + peer.description() + " sem teste correspondente: fechada");
        return;
    }
    queue->post(SessionEvent{
        SessionEvent::DataConnectionArrived{hello, std::make_shared<DataConnection>(std::move(fd), peer)}});
}

ServerCore::Place ServerCore::takeControlPlace(IPv4Address peer) {
    const std::int64_t limit = std::max<std::int64_t>(1, configuration_.maxControlSessions);
    const std::int64_t perAddress = std::max<std::int64_t>(1, configuration_.limits.controlSessionsPerAddress);
    return controlByAddress_.with([&](auto& table) {
        const std::int64_t held = controlSessions.load();
        if (held >= limit) return Place::probeFull;
        AddressSessions& address = table[peer.raw];
        if (address.sessions >= perAddress) return Place::addressFull;
        ++address.sessions;
        controlSessions.store(held + 1);
        // A new refusal after the sessions fell back to half the limit is a
        // new flood, logged again from its first refusal.
        if (held + 1 <= limit / 2) controlRefusals_.store(0);
        if (address.sessions <= perAddress / 2) address.refusals = 0;
        return Place::taken;
    });
}

void ServerCore::releaseControlPlace(IPv4Address peer) noexcept {
    controlByAddress_.with([&](auto& table) {
        controlSessions.fetch_sub(1);
        auto it = table.find(peer.raw);
        if (it != table.end() && --it->second.sessions <= 0) table.erase(it);
    });
}

void ServerCore::refuseControl(UniqueFd fd, IPv4Address peer, Place refusal) {
    const std::int64_t limit = std::max<std::int64_t>(1, configuration_.maxControlSessions);
    const std::int64_t perAddress = std::max<std::int64_t>(1, configuration_.limits.controlSessionsPerAddress);
    const std::string why = refusal == Place::addressFull
                                ? "Já há " + std::to_string(perAddress) + " sessões de controle abertas a partir de " +
                                      peer.description() + ", o limite por endereço. Feche alguma e tente de novo."
                                : "O Kestrava Probe já atende " + std::to_string(limit) +
                                      " sessões de controle, o limite dele. Tente de novo em instantes.";
    // On the reactor's thread: the frame is small and goes without waiting;
    // the client's own bytes are read off first so that the close sends a
    // FIN after the frame rather than a reset.
    const Bytes frame = ServerMessage::frame(ServerMessage::error("busy", why));
    (void)::send(fd.get(), frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)::shutdown(fd.get(), SHUT_WR);
    std::uint8_t sink[4096];
    for (int i = 0; i < 16 && ::recv(fd.get(), sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {}
    fd.reset();

    std::int64_t refusals = 0;
    if (refusal == Place::addressFull) {
        refusals = controlByAddress_.with([&](auto& table) {
            auto it = table.find(peer.raw);
            return it == table.end() ? std::int64_t{1} : ++it->second.refusals;
        });
    } else {
        refusals = controlRefusals_.fetch_add(1) + 1;
    }
    if (!std::has_single_bit(static_cast<std::uint64_t>(refusals))) return;
    const std::string count = "(" + std::to_string(refusals) + (refusals == 1 ? " recusa)" : " recusas)");
    if (refusal == Place::addressFull)
        logWarning("Conexão de controle de " + peer.description() + " recusada: limite de " +
                   std::to_string(perAddress) + " sessões por endereço atingido " + count);
    else
        logWarning("Conexão de controle de " + peer.description() + " recusada: limite de " + std::to_string(limit) +
                   " sessões atingido " + count);
}

void ServerCore::startControlSession(UniqueFd fd, IPv4Address peer) {
    if (const Place place = takeControlPlace(peer); place != Place::taken) {
        refuseControl(std::move(fd), peer, place);
        return;
    }
    // The thread's body must be copyable; the socket goes with its last copy
    // when the thread cannot start.
    auto socket = std::make_shared<UniqueFd>(std::move(fd));
    try {
        threads_->spawn("Kestrava.probe.conn", QualityOfService::userInitiated, [this, socket, peer] {
            // The place is given back on every way out of the thread.
            struct Held {
                ServerCore& core;
                IPv4Address peer;
                ~Held() { core.releaseControlPlace(peer); }
            } held{*this, peer};
            ControlSession::serve(*this, std::move(*socket), peer);
        });
    } catch (const ThreadStartError&) {
        releaseControlPlace(peer);
    }
}

std::unique_ptr<LoadConnectionHandler> ServerCore::makeLoadHandler(ReactorLoop& loop) {
    if (!services_.loadConnections) return nullptr;
    return services_.loadConnections(loop, *this);
}

}  // namespace kestrava
