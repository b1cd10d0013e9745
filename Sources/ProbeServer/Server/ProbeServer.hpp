#pragma once
// The one object through which the rest of the system drives the "KVTP/1"
// server. Created once by the application (or the headless probe) and kept for
// its whole life; start() and stop() are called from one thread (the main
// thread) and return quickly: the network work runs on the server's threads.
//
// Dropping a running ProbeServer does not stop it cleanly: call stop() first.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Base/ProductVersion.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UniqueFd.hpp"
#include "ProbeServer/Engine/HostInfo/HostInfoProvider.hpp"
#include "ProbeServer/Engine/HostInfo/ProbeHostInfo.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Server/ServerServices.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"
#include "ProbeServer/Status/ProbeServerStatus.hpp"
#include "ProbeServer/Status/ProbeTestRecord.hpp"
#include "ProbeServer/Status/StatusBoard.hpp"

namespace kestrava {

class MainExecutor;
class PeerOriginProvider;
class ServerCore;

class ProbeServer {
public:
    // Fixed at creation. The defaults are the application's configuration
    // (port 47474, all interfaces, 60 s idle, 4 MiB UDP buffers, 6 s load
    // keep-alive, automatic reactors and load limit).
    static constexpr std::int64_t defaultMaxControlSessions = 512;

    struct Configuration {
        // The one port for TCP and UDP; 0 picks a port free for both.
        std::uint16_t port = KVTPServer::defaultPort;
        IPv4Address bindAddress = IPv4Address::any;
        // A control session that receives nothing for this long is closed (seconds).
        double idleTimeout = static_cast<double>(KVTPServer::idleTimeout.count());
        // The host description's version and the start log line's.
        std::string version = std::string(productVersion());
        // SO_RCVBUF and SO_SNDBUF of the UDP socket.
        std::int32_t udpBufferBytes = 4 * 1024 * 1024;
        // The operator's ceiling on load connections; absent: automatic.
        std::optional<std::int64_t> loadMaxConnections;
        // How long a load test's control connection may stay silent (seconds).
        double loadKeepaliveTimeout = static_cast<double>(KVTPServer::Load::keepaliveTimeout.count());
        // When present, a load test's maxSeconds is lowered to it (seconds).
        std::optional<double> loadTimeLimit;
        // Number of reactor threads; absent: from the processor count.
        std::optional<std::int64_t> reactorThreads;
        // Opens probe-to-probe tests; absent: the probe refuses them.
        std::shared_ptr<PeerOriginProvider> peerOrigin;
        // Control sessions served at once; each holds two threads, so a flood
        // of control connections is refused here instead of exhausting them.
        // A probe serves a handful of apps (plus the odd probe-to-probe
        // origin), so 512 is far above real use and still only ~1,000 threads.
        std::int64_t maxControlSessions = defaultMaxControlSessions;

        // Protocol deadlines, settable so that tests stay short.
        struct Timeouts {
            double preamble = 5;         // the opening bytes of a connection (seconds)
            double dataConnections = 5;  // all data connections of a TCP test after "ready"
            double stopWait = 3;         // how long stop() waits for the server's threads
            // A control session that has sent no complete frame this long after
            // its preamble is closed, as an idle one is: a place is not held by
            // a silent socket for the whole idle limit.
            double firstRequest = 10;
            // One whole message to a control client, not one system call: a
            // client that reads a few bytes now and then cannot hold the session.
            double controlWrite = 10;
        };
        Timeouts timeouts;

        // What one client, or one source address, may hold, so that a hostile
        // one cannot take what the others need.
        struct Limits {
            // Received frames waiting for their session (bodies plus a small
            // charge per frame); at the bound the reader stops reading and TCP
            // pushes back on the client.
            std::int64_t queuedFrameBytes = 256 * 1024;
            // Accepted sockets whose preamble is not settled yet, probe-wide,
            // and per source address once the probe-wide table is half full
            // (so that a load test's burst from its one client gets through).
            std::int64_t pendingPreambles = 1024;
            std::int64_t pendingPreamblesPerAddress = 64;
            // Control sessions per source address (the probe-wide cap is
            // maxControlSessions); room for several apps behind one NAT.
            std::int64_t controlSessionsPerAddress = 32;
            // Sources with a bucket of their own in each UDP rate limiter;
            // past it new sources share one bucket until old ones go idle.
            std::int64_t udpLimiterSources = 4096;
        };
        Limits limits;

        // The services beside the TCP test (UDP service and tests, load test,
        // probe-to-probe relay): none here, the bare server; the probe sets
        // standardServices().
        ServerServices services;
    };

    // A failed start. what() is the Portuguese text shown to the user.
    class StartError : public std::runtime_error {
    public:
        enum class Kind { portInUse, socket };

        // "A porta TCP 47474 já está em uso por outro programa (…)."
        static StartError portInUse(std::uint16_t port, std::string transport);
        // The port is still taken by this server's own socket of that
        // transport, kept by the previous run: a call on it outlived the
        // stop. Of kind portInUse: no other program holds it.
        static StartError portHeldByPreviousRun(std::uint16_t port, std::string transport);
        // The text itself.
        static StartError socket(const std::string& text);

        Kind kind() const noexcept { return kind_; }
        // portInUse only.
        std::uint16_t port() const noexcept { return port_; }
        const std::string& transport() const noexcept { return transport_; }
        bool heldByPreviousRun() const noexcept { return heldByPreviousRun_; }
        std::string errorDescription() const { return what(); }

        friend bool operator==(const StartError& a, const StartError& b) noexcept;

    private:
        StartError(Kind kind, std::uint16_t port, std::string transport, const std::string& text,
                   bool heldByPreviousRun = false);
        Kind kind_;
        std::uint16_t port_ = 0;
        std::string transport_;
        bool heldByPreviousRun_ = false;
    };

    // The logger may be null: the server then logs nothing.
    explicit ProbeServer(Configuration configuration, std::shared_ptr<ProbeLogger> logger = nullptr);
    ~ProbeServer();
    ProbeServer(const ProbeServer&) = delete;
    ProbeServer& operator=(const ProbeServer&) = delete;

    const Configuration& configuration() const noexcept { return configuration_; }
    const std::shared_ptr<ProbeLogger>& logger() const noexcept { return logger_; }
    const std::shared_ptr<StatusBoard>& board() const noexcept { return board_; }

    bool isRunning() const;
    // The port the running server is bound to (differs from the configuration
    // when 0 was asked), else the configured one.
    std::uint16_t port() const;
    // A copy of the published status.
    ProbeServerStatus status() const;
    // The status stream: the current status first, then every change, each
    // subscriber keeping only the newest value. Read it with next(), or have
    // the executor's thread (the main thread) called with each newest status.
    std::unique_ptr<StatusSubscription> statusUpdates() { return board_->stream(); }
    std::unique_ptr<StatusSubscription> statusUpdates(MainExecutor& executor, StatusSubscription::Callback onStatus);

    // The probe's self-description: fresh when refresh is true, else at most 5 s old.
    ProbeHostInfo hostInfo(bool refresh = false) const;

    // Puts back the records the application persisted: when the status holds
    // no recent records yet, recent becomes the last 8 given and last the
    // newest of them; otherwise nothing changes.
    void restoreRecentTests(const std::vector<ProbeTestRecord>& records);

    // Binds TCP and UDP on the port and starts the server's threads. Throws
    // StartError; a failed start leaves nothing open. Starting a running
    // server returns at once and changes nothing. A socket the previous run
    // still keeps (a call on it outlived the stop) is closed first once its
    // calls have left; while one is still inside, the port is reported as
    // held by the previous run.
    void start();
    // Stops the threads (waiting at most the stop wait), closes the sockets
    // and publishes a stopped status. Nothing when not running.
    void stop();
    // Asks the running load test to end from the probe's side; true when one ran.
    bool stopLoad();

    // Binding, exposed for the start's tests. Each throws StartError.
    static UniqueFd bindTCP(IPv4Address address, std::uint16_t port);
    static UniqueFd bindUDP(IPv4Address address, std::uint16_t port, std::int32_t buffer);
    struct BoundPair {
        UniqueFd tcp;
        UniqueFd udp;
        std::uint16_t port = 0;
    };
    static BoundPair bindPair(const Configuration& configuration);

private:
    std::shared_ptr<ServerCore> runningCore() const;
    // Whether a stopped core still keeps its socket of that transport on the port.
    bool keptByPreviousRun(std::uint16_t port, const std::string& transport) const;

    Configuration configuration_;
    std::shared_ptr<ProbeLogger> logger_;
    std::shared_ptr<StatusBoard> board_;
    std::shared_ptr<HostInfoProvider> hostInfoProvider_;
    mutable std::mutex mutex_;
    std::shared_ptr<ServerCore> running_;
    // Stopped cores whose threads outlived the stop's wait.
    std::vector<std::shared_ptr<ServerCore>> retired_;
};

}  // namespace kestrava
