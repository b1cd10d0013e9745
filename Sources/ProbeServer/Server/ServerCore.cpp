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

const char* const ServerCore::threadRefusedText =
    "O Kestrava Probe não conseguiu abrir a sessão agora: o sistema recusou uma nova thread. Tente de novo em "
    "instantes.";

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
void ServerCore::logRepeated(const std::string& key, const std::string& message) {
    if (logger_) logger_->repeated(ProbeLogger::Level::debug, key, message);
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
    // Threads that outlived the wait may still call on the two sockets: each
    // is closed once no call is left on it (the shutdowns have ended them),
    // and later calls are refused, so that no call reaches a socket opened
    // afterwards under the same number. One still stuck leaves its socket to
    // the destructor, which closes it after joining the threads.
    // While one is kept the port stays taken, and a new start on it fails.
    const std::string drain = Fmt::seconds(std::chrono::duration<double>(socketDrain).count());
    const std::string kept = " fica aberto: uma chamada nele não terminou em " + drain +
                             ", e até ela terminar o Probe não consegue abrir essa porta de novo";
    if (listenCalls_.retire(socketDrain))
        listenSocket_.reset();
    else
        logWarning("O socket TCP de escuta da porta " + std::to_string(port_) + kept);
    if (udp_.retire(socketDrain))
        udpSocket_.reset();
    else
        logWarning("O socket UDP da porta " + std::to_string(port_) + kept);
    stopped_ = true;
}

void ServerCore::closeDrainedSockets() noexcept {
    if (!stopped_) return;
    // Both gates were retired at the stop: no call enters any more, so none
    // inside means none ever again.
    if (listenSocket_ && listenCalls_.retire(Duration::zero())) listenSocket_.reset();
    if (udpSocket_ && udp_.retire(Duration::zero())) udpSocket_.reset();
}

void ServerCore::acceptLoop() {
    std::uint64_t failures = 0;
    std::size_t handedOver = 0;
    while (!isStopping()) {
        pollfd p{listenFD_, POLLIN, 0};
        int ready;
        {
            const CallGate::Pass pass = listenCalls_.enter();
            if (!pass) return;
            ready = ::poll(&p, 1, 500);
        }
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
            UniqueFd fd;
            int code = 0;
            {
                const CallGate::Pass pass = listenCalls_.enter();
                if (!pass) return;
                fd = UniqueFd(
                    ::accept4(listenFD_, reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
                code = errno;
            }
            if (fd) {
                failures = 0;
                handOver(std::move(fd), IPv4Address(from.sin_addr), handedOver);
                continue;
            }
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
    const std::int64_t perAddress = std::max<std::int64_t>(1, configuration_.limits.pendingPreamblesPerAddress);
    const std::uint64_t id = nextConnectionID();
    const std::size_t reactorIndex = handedOver % reactors_.size();
    enum class Admission { admitted, full, addressFull };
    struct Victim {
        std::uint64_t id = 0;
        std::size_t reactor = 0;
    };
    std::optional<Victim> victim;
    const Admission admission = pending_.with([&](PendingTable& table) {
        const auto pending = static_cast<std::int64_t>(table.byID.size());
        const auto mine = table.byAddress.find(peer.raw);
        const auto held =
            mine == table.byAddress.end() ? std::int64_t{0} : static_cast<std::int64_t>(mine->second.size());
        // One address cannot fill the probe-wide table and keep everyone else
        // out. The cap bites once the table is half full: a load test's burst
        // of connections from its one client is not cut short while there is room.
        if (pending >= total / 2 && held >= perAddress) return Admission::addressFull;
        if (pending >= total) {
            // Full: the address that holds the most gives up its oldest (of
            // equals, the one holding the oldest), so that places held from
            // many addresses do not shut out another.
            auto most = table.byAddress.end();
            for (auto it = table.byAddress.begin(); it != table.byAddress.end(); ++it)
                if (most == table.byAddress.end() || it->second.size() > most->second.size() ||
                    (it->second.size() == most->second.size() && *it->second.begin() < *most->second.begin()))
                    most = it;
            if (most == table.byAddress.end() || static_cast<std::int64_t>(most->second.size()) <= held)
                return Admission::full;
            const std::uint64_t oldest = *most->second.begin();
            victim = Victim{oldest, table.byID[oldest].reactor};
            table.erase(oldest);
        }
        table.byID[id] = PendingEntry{peer.raw, reactorIndex};
        table.byAddress[peer.raw].insert(id);
        return Admission::admitted;
    });
    if (admission == Admission::full) {
        logRepeated(peer.description() + " pendentes",
                    "Conexão de " + peer.description() + " recusada: muitas conexões pendentes");
        return;
    }
    if (admission == Admission::addressFull) {
        logRepeated(peer.description() + " pendentes do endereço",
                    "Conexão de " + peer.description() + " recusada: muitas conexões pendentes deste endereço");
        return;
    }
    // Its place is already taken from the table; the reactor closes it unless
    // its preamble has arrived meanwhile.
    if (victim) (void)reactors_[victim->reactor]->evict(victim->id);
    ++handedOver;
    if (!reactors_[reactorIndex]->post(AcceptedSocket{std::move(fd), peer, id})) preambleSettled(id);
}

void ServerCore::PendingTable::erase(std::uint64_t id) {
    const auto it = byID.find(id);
    if (it == byID.end()) return;
    if (auto address = byAddress.find(it->second.address); address != byAddress.end()) {
        address->second.erase(id);
        if (address->second.empty()) byAddress.erase(address);
    }
    byID.erase(it);
}

void ServerCore::preambleSettled(std::uint64_t id) noexcept {
    pending_.with([&](PendingTable& table) { table.erase(id); });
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
        logRepeated(peer.description() + " dados sem teste",
                    "Conexão de dados de " + peer.description() + " sem teste correspondente: fechada");
        return;
    }
    queue->post(SessionEvent{
        SessionEvent::DataConnectionArrived{hello, std::make_shared<DataConnection>(std::move(fd), peer)}});
}

ServerCore::TakenPlace ServerCore::takeControlPlace(IPv4Address peer) {
    const std::int64_t limit = std::max<std::int64_t>(1, configuration_.maxControlSessions);
    const std::int64_t perAddress = std::max<std::int64_t>(1, configuration_.limits.controlSessionsPerAddress);
    TakenPlace taken;
    taken.outcome = control_.with([&](ControlTable& table) {
        const std::int64_t held = controlSessions.load();
        const auto mine = table.byAddress.find(peer.raw);
        const std::int64_t mySessions = mine == table.byAddress.end() ? 0 : mine->second.sessions;
        if (mySessions >= perAddress) return Place::addressFull;
        if (held >= limit) {
            // Every place is held: a session that has run no test, the
            // oldest of the address that holds the most, makes room for a
            // newcomer from an address that holds fewer.
            std::unordered_map<std::uint32_t, std::uint64_t> oldestIdle;
            for (const auto& [number, place] : table.places)
                if (place.queue && !place.tested) oldestIdle.try_emplace(place.address, number);
            std::optional<std::uint64_t> victim;
            std::int64_t most = 0;
            for (const auto& [address, number] : oldestIdle) {
                const auto it = table.byAddress.find(address);
                const std::int64_t sessions = it == table.byAddress.end() ? 0 : it->second.sessions;
                if (sessions <= mySessions) continue;
                if (!victim || sessions > most || (sessions == most && number < *victim)) {
                    most = sessions;
                    victim = number;
                }
            }
            if (!victim) return Place::probeFull;
            const auto place = table.places.find(*victim);
            taken.evicted = place->second.queue;
            taken.evictedPeer = IPv4Address(place->second.address);
            if (--table.byAddress[place->second.address].sessions <= 0) table.byAddress.erase(place->second.address);
            table.places.erase(place);
            controlSessions.fetch_sub(1);
        }
        AddressSessions& address = table.byAddress[peer.raw];
        ++address.sessions;
        taken.place = ++table.nextPlace;
        table.places.emplace(taken.place, ControlPlace{peer.raw, nullptr, false});
        const std::int64_t now = controlSessions.fetch_add(1) + 1;
        // A new refusal after the sessions fell back to half the limit is a
        // new flood, logged again from its first refusal.
        if (now <= limit / 2) controlRefusals_.store(0);
        if (address.sessions <= perAddress / 2) address.refusals = 0;
        return Place::taken;
    });
    return taken;
}

void ServerCore::controlPlaceOpened(std::uint64_t place, const SessionQueueRef& queue) {
    control_.with([&](ControlTable& table) {
        if (auto it = table.places.find(place); it != table.places.end()) it->second.queue = queue;
    });
}

void ServerCore::controlPlaceTested(std::uint64_t place) {
    control_.with([&](ControlTable& table) {
        if (auto it = table.places.find(place); it != table.places.end()) it->second.tested = true;
    });
}

void ServerCore::releaseControlPlace(std::uint64_t place) noexcept {
    control_.with([&](ControlTable& table) {
        // A session that made room for another gave its place back then.
        const auto it = table.places.find(place);
        if (it == table.places.end()) return;
        controlSessions.fetch_sub(1);
        if (auto address = table.byAddress.find(it->second.address);
            address != table.byAddress.end() && --address->second.sessions <= 0)
            table.byAddress.erase(address);
        table.places.erase(it);
    });
}

std::string ServerCore::sessionLimitText() const {
    const std::int64_t limit = std::max<std::int64_t>(1, configuration_.maxControlSessions);
    return "O Kestrava Probe já atende " + std::to_string(limit) +
           " sessões de controle, o limite dele. Tente de novo em instantes.";
}

void ServerCore::closeWithError(UniqueFd fd, const std::string& code, const std::string& message) {
    // On the reactor's thread: the frame is small and goes without waiting;
    // the client's own bytes are read off first so that the close sends a
    // FIN after the frame rather than a reset.
    const Bytes frame = ServerMessage::frame(ServerMessage::error(code, message));
    (void)::send(fd.get(), frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)::shutdown(fd.get(), SHUT_WR);
    std::uint8_t sink[4096];
    for (int i = 0; i < 16 && ::recv(fd.get(), sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {}
    fd.reset();
}

void ServerCore::refuseControl(UniqueFd fd, IPv4Address peer, Place refusal) {
    const std::int64_t limit = std::max<std::int64_t>(1, configuration_.maxControlSessions);
    const std::int64_t perAddress = std::max<std::int64_t>(1, configuration_.limits.controlSessionsPerAddress);
    const std::string why = refusal == Place::addressFull
                                ? "Já há " + std::to_string(perAddress) + " sessões de controle abertas a partir de " +
                                      peer.description() + ", o limite por endereço. Feche alguma e tente de novo."
                                : sessionLimitText();
    closeWithError(std::move(fd), "busy", why);

    std::int64_t refusals = 0;
    if (refusal == Place::addressFull) {
        refusals = control_.with([&](ControlTable& table) {
            auto it = table.byAddress.find(peer.raw);
            if (it == table.byAddress.end()) return std::int64_t{1};
            const std::int64_t count = ++it->second.refusals;
            if (it->second.sessions <= 0) table.byAddress.erase(it);
            return count;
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
    TakenPlace taken = takeControlPlace(peer);
    if (taken.outcome != Place::taken) {
        refuseControl(std::move(fd), peer, taken.outcome);
        return;
    }
    if (taken.evicted) {
        logRepeated(peer.description() + " lugar de sessão",
                    "Sessão de controle de " + taken.evictedPeer.description() + " encerrada para dar lugar a " +
                        peer.description() + ": limite de " +
                        std::to_string(std::max<std::int64_t>(1, configuration_.maxControlSessions)) +
                        " sessões atingido");
        taken.evicted->post(SessionEvent{SessionEvent::MakeRoom{}});
    }
    // The thread's body must be copyable; the socket goes with its last copy
    // when the thread cannot start.
    auto socket = std::make_shared<UniqueFd>(std::move(fd));
    const std::uint64_t place = taken.place;
    try {
        threads_->spawn("Kestrava.probe.conn", QualityOfService::userInitiated, [this, socket, peer, place] {
            // The place is given back on every way out of the thread.
            struct Held {
                ServerCore& core;
                std::uint64_t place;
                ~Held() { core.releaseControlPlace(place); }
            } held{*this, place};
            ControlSession::serve(*this, std::move(*socket), peer, place);
        });
    } catch (const ThreadStartError& error) {
        releaseControlPlace(place);
        logWarning("Sessão de controle de " + peer.description() + " não iniciada: " + error.what());
        closeWithError(std::move(*socket), "busy", threadRefusedText);
    }
}

std::unique_ptr<LoadConnectionHandler> ServerCore::makeLoadHandler(ReactorLoop& loop) {
    if (!services_.loadConnections) return nullptr;
    return services_.loadConnections(loop, *this);
}

}  // namespace kestrava
