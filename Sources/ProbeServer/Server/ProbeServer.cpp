#include "ProbeServer/Server/ProbeServer.hpp"

#include "Platform/SocketCalls.hpp"
#include "Platform/SystemErrorText.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "LanCore/Formatting/Fmt.hpp"
#include "Platform/Threads/ThreadStartError.hpp"
#include "ProbeServer/Engine/Reactor/Reactor.hpp"
#include "ProbeServer/Engine/Reactor/ReactorStartError.hpp"
#include "ProbeServer/Engine/Sockets/BSDSocket.hpp"
#include "ProbeServer/Server/LoadCapacity.hpp"
#include "ProbeServer/Server/ServerCore.hpp"
#include "ProbeServer/Server/ServerServices.hpp"

namespace kestrava {

// ---------------------------------------------------------------- StartError

ProbeServer::StartError::StartError(Kind kind, std::uint16_t port, std::string transport, const std::string& text,
                                    bool heldByPreviousRun)
    : std::runtime_error(text),
      kind_(kind),
      port_(port),
      transport_(std::move(transport)),
      heldByPreviousRun_(heldByPreviousRun) {}

ProbeServer::StartError ProbeServer::StartError::portInUse(std::uint16_t port, std::string transport) {
    const std::string text = "A porta " + transport + " " + std::to_string(port) +
                             " já está em uso por outro programa (outra cópia do Kestrava Probe, o Probe em modo "
                             "console ou outro servidor).";
    return StartError(Kind::portInUse, port, std::move(transport), text);
}

ProbeServer::StartError ProbeServer::StartError::portHeldByPreviousRun(std::uint16_t port, std::string transport) {
    const std::string text = "A porta " + transport + " " + std::to_string(port) +
                             " ainda está presa pelo socket da execução anterior do Kestrava Probe (uma thread do "
                             "servidor parado ainda não terminou). Tente de novo em instantes.";
    return StartError(Kind::portInUse, port, std::move(transport), text, true);
}

ProbeServer::StartError ProbeServer::StartError::socket(const std::string& text) {
    return StartError(Kind::socket, 0, {}, text);
}

bool operator==(const ProbeServer::StartError& a, const ProbeServer::StartError& b) noexcept {
    if (a.kind_ != b.kind_) return false;
    if (a.kind_ == ProbeServer::StartError::Kind::portInUse)
        return a.port_ == b.port_ && a.transport_ == b.transport_ && a.heldByPreviousRun_ == b.heldByPreviousRun_;
    return std::strcmp(a.what(), b.what()) == 0;
}

// ---------------------------------------------------------------- binding

namespace {

std::string errorText(int code) { return systemErrorText(code); }

sockaddr_in socketAddress(IPv4Address address, std::uint16_t port) { return address.socketAddress(port); }

}  // namespace

UniqueFd ProbeServer::bindTCP(IPv4Address address, std::uint16_t port) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket) throw StartError::socket("Não foi possível criar o socket TCP (" + errorText(errno) + ").");
    const int on = 1;
    const int fd = socket.get();
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in where = socketAddress(address, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        const int code = errno;
        if (code == EADDRINUSE) throw StartError::portInUse(port, "TCP");
        throw StartError::socket("Não foi possível abrir a porta TCP " + std::to_string(port) + ": " + errorText(code) +
                                 ".");
    }
    if (::listen(fd, 1024) != 0) {
        const int code = errno;
        throw StartError::socket("Não foi possível escutar na porta TCP " + std::to_string(port) + ": " +
                                 errorText(code) + ".");
    }
    setSocketNonBlocking(fd, true);
    return socket;
}

UniqueFd ProbeServer::bindUDP(IPv4Address address, std::uint16_t port, std::int32_t buffer) {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!socket) throw StartError::socket("Não foi possível criar o socket UDP (" + errorText(errno) + ").");
    const int fd = socket.get();
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    const int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const sockaddr_in where = socketAddress(address, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        const int code = errno;
        if (code == EADDRINUSE) throw StartError::portInUse(port, "UDP");
        throw StartError::socket("Não foi possível abrir a porta UDP " + std::to_string(port) + ": " + errorText(code) +
                                 ".");
    }
    BSDSocket::setTimeout(fd, SO_RCVTIMEO, 0.5);
    return socket;
}

ProbeServer::BoundPair ProbeServer::bindPair(const Configuration& configuration) {
    if (configuration.port != 0) {
        UniqueFd tcp = bindTCP(configuration.bindAddress, configuration.port);
        UniqueFd udp = bindUDP(configuration.bindAddress, configuration.port, configuration.udpBufferBytes);
        return {std::move(tcp), std::move(udp), configuration.port};
    }
    for (int attempt = 0; attempt < 50; ++attempt) {
        UniqueFd tcp = bindTCP(configuration.bindAddress, 0);
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        if (::getsockname(tcp.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
            const int code = errno;
            throw StartError::socket("Não foi possível abrir a porta TCP 0: " + errorText(code) + ".");
        }
        const std::uint16_t port = ntohs(bound.sin_port);
        try {
            UniqueFd udp = bindUDP(configuration.bindAddress, port, configuration.udpBufferBytes);
            return {std::move(tcp), std::move(udp), port};
        } catch (const StartError& error) {
            if (error.kind() != StartError::Kind::portInUse) throw;
        }
    }
    throw StartError::socket("Nenhuma porta livre ao mesmo tempo em TCP e UDP.");
}

// ---------------------------------------------------------------- facade

namespace {
ProbeServerStatus initialStatus() {
    ProbeServerStatus status;
    status.port = KVTPServer::defaultPort;
    return status;
}
}  // namespace

ProbeServer::ProbeServer(Configuration configuration, std::shared_ptr<ProbeLogger> logger)
    : configuration_(std::move(configuration)),
      logger_(std::move(logger)),
      board_(std::make_shared<StatusBoard>(initialStatus())),
      hostInfoProvider_(std::make_shared<HostInfoProvider>(configuration_.version)) {}

ProbeServer::~ProbeServer() {
    std::shared_ptr<ServerCore> core;
    std::vector<std::shared_ptr<ServerCore>> retired;
    {
        std::lock_guard lock(mutex_);
        core = std::move(running_);
        retired.swap(retired_);
    }
    if (core) core->stop();
}

std::shared_ptr<ServerCore> ProbeServer::runningCore() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool ProbeServer::isRunning() const { return runningCore() != nullptr; }

std::uint16_t ProbeServer::port() const {
    if (auto core = runningCore()) return core->port();
    return configuration_.port;
}

ProbeServerStatus ProbeServer::status() const { return board_->current(); }

std::unique_ptr<StatusSubscription> ProbeServer::statusUpdates(MainExecutor& executor,
                                                               StatusSubscription::Callback onStatus) {
    return board_->stream(executor, std::move(onStatus));
}

ProbeHostInfo ProbeServer::hostInfo(bool refresh) const {
    return hostInfoProvider_->snapshot(refresh ? Duration::zero() : HostInfoProvider::defaultMaxAge);
}

void ProbeServer::restoreRecentTests(const std::vector<ProbeTestRecord>& records) {
    board_->update([&](ProbeServerStatus& status) {
        if (!status.recent.empty()) return;
        const std::size_t keep = std::min(records.size(), ProbeServerStatus::recentLimit);
        status.recent.assign(records.end() - static_cast<std::ptrdiff_t>(keep), records.end());
        if (status.recent.empty())
            status.last.reset();
        else
            status.last = status.recent.back();
    });
}

void ProbeServer::start() {
    if (runningCore()) return;
    // A peer that vanishes mid-write must not kill the process; every send
    // also carries MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);
    {
        // A stopped core whose threads have all ended goes, and with it any
        // socket it kept; one still running lets go of each socket no call
        // is inside any more.
        std::lock_guard lock(mutex_);
        std::erase_if(retired_, [](const std::shared_ptr<ServerCore>& core) { return core->finished(); });
        for (const auto& core : retired_) core->closeDrainedSockets();
    }

    const std::int64_t limit = LoadCapacity::raiseDescriptorLimit();
    BoundPair bound;
    try {
        bound = bindPair(configuration_);
    } catch (const StartError& error) {
        if (error.kind() == StartError::Kind::portInUse && keptByPreviousRun(error.port(), error.transport()))
            throw StartError::portHeldByPreviousRun(error.port(), error.transport());
        throw;
    }

    std::int64_t reactorCount;
    if (configuration_.reactorThreads) {
        reactorCount = std::max<std::int64_t>(1, *configuration_.reactorThreads);
    } else {
        const std::int64_t processors = std::max<std::int64_t>(1, std::thread::hardware_concurrency());
        reactorCount = processors >= 16 ? 4 : processors >= 8 ? processors / 4 : 2;
    }
    std::vector<std::unique_ptr<Reactor>> reactors;
    try {
        for (std::int64_t i = 0; i < reactorCount; ++i)
            reactors.push_back(std::make_unique<Reactor>(static_cast<int>(i)));
    } catch (const ReactorStartError& error) {
        throw StartError::socket(error.what());
    }

    ServerServices services = configuration_.services;
    const std::int64_t cap = std::min<std::int64_t>(limit - 1536, KVTPServer::Load::connectionCeiling);
    std::int64_t maxConnections =
        configuration_.loadMaxConnections ? std::min(*configuration_.loadMaxConnections, cap) : cap;
    // Without a load service nothing can serve load connections: none is offered.
    if (!services.loadTest) maxConnections = std::min<std::int64_t>(maxConnections, 0);
    const std::optional<std::int64_t> somaxconn = LoadCapacity::sysctlInt("kern.ipc.somaxconn");
    const std::int64_t backlog =
        somaxconn && *somaxconn >= 1 ? std::min<std::int64_t>(*somaxconn, KVTPServer::Load::requestedBacklog) : 128;
    if (maxConnections >= 1)
        hostInfoProvider_->setLoadCapability(
            ProbeLoadCapability{static_cast<int>(maxConnections), static_cast<int>(backlog)});
    else
        hostInfoProvider_->setLoadCapability(std::nullopt);
    hostInfoProvider_->setPeerEnabled(configuration_.peerOrigin != nullptr && services.peerRelay);

    ServerCore::Parts parts;
    parts.configuration = configuration_;
    parts.port = bound.port;
    parts.listenSocket = std::move(bound.tcp);
    parts.udpSocket = std::move(bound.udp);
    parts.board = board_;
    parts.hostInfo = hostInfoProvider_;
    parts.logger = logger_;
    parts.reactors = std::move(reactors);
    parts.loadCapability =
        ProbeLoadCapability{static_cast<int>(std::max<std::int64_t>(maxConnections, 0)), static_cast<int>(backlog)};
    const bool servesLoad = services.loadTest;
    parts.services = std::move(services);
    auto core = std::make_shared<ServerCore>(std::move(parts));
    {
        std::lock_guard lock(mutex_);
        running_ = core;
    }
    try {
        core->start();
    } catch (const ThreadStartError& error) {
        // The system refused a thread: undo the half start.
        {
            std::lock_guard lock(mutex_);
            running_.reset();
        }
        core->stop();
        {
            std::lock_guard lock(mutex_);
            if (!core->finished()) retired_.push_back(core);
        }
        throw StartError::socket("Não foi possível iniciar as threads do servidor (" + systemErrorText(error.code()) +
                                 ").");
    }

    board_->update([&](ProbeServerStatus& status) {
        status.isListening = true;
        status.port = bound.port;
    });
    if (logger_) {
        logger_->info("Kestrava Probe " + configuration_.version + " ouvindo em TCP e UDP " +
                      configuration_.bindAddress.description() + ":" + std::to_string(bound.port));
        if (maxConnections < 1) {
            if (servesLoad)
                logger_->warning("Bombardeio indisponível: só " + std::to_string(limit) +
                                 " descritores para o processo");
        } else {
            logger_->info("Bombardeio disponível: até " + Fmt::integer(maxConnections) + " conexões de carga (" +
                          std::to_string(reactorCount) + " threads de reator, fila do listen " +
                          std::to_string(backlog) + ", " + Fmt::integer(limit) + " descritores)");
        }
    }
}

void ProbeServer::stop() {
    std::shared_ptr<ServerCore> core;
    {
        std::lock_guard lock(mutex_);
        core = std::move(running_);
        running_.reset();
    }
    if (!core) return;
    core->stop();
    {
        // Threads that outlived the wait keep the core until they end; it is
        // let go at the next start or with the server object.
        std::lock_guard lock(mutex_);
        if (!core->finished()) retired_.push_back(core);
    }
    core.reset();
    board_->update([](ProbeServerStatus& status) {
        status.isListening = false;
        status.live.reset();
        status.load.reset();
        status.sessions = 0;
    });
    if (logger_) logger_->info("Kestrava Probe parado");
}

bool ProbeServer::keptByPreviousRun(std::uint16_t port, const std::string& transport) const {
    std::lock_guard lock(mutex_);
    return std::any_of(retired_.begin(), retired_.end(), [&](const std::shared_ptr<ServerCore>& core) {
        if (core->port() != port) return false;
        return transport == "TCP" ? core->keepsListenSocket() : core->keepsUDPSocket();
    });
}

bool ProbeServer::stopLoad() {
    auto core = runningCore();
    return core ? core->requestLoadStop() : false;
}

}  // namespace kestrava
