#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <semaphore>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Base/Locked.hpp"
#include "Base/StopFlag.hpp"
#include "Platform/CallGate.hpp"
#include "Platform/Threads/ThreadTracker.hpp"
#include "ProbeServer/Engine/HostInfo/ProbeLoadCapability.hpp"
#include "ProbeServer/Engine/Reactor/Reactor.hpp"
#include "ProbeServer/Engine/Reactor/ReactorHost.hpp"
#include "ProbeServer/Engine/Sockets/UDPEndpoint.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "ProbeServer/Server/ServerServices.hpp"
#include "ProbeServer/Server/ServerTimeouts.hpp"
#include "ProbeServer/Server/SessionEntry.hpp"
#include "ProbeServer/Server/SessionEvent.hpp"
#include "ProbeServer/Server/TestLock.hpp"
#include "ProbeServer/Server/UDPUploadState.hpp"

namespace kestrava {

class LoadRun;

// The running server, from a successful ProbeServer::start() to its stop():
// the bound sockets, the reactors, the threads, and the small tables through
// which the server's threads find each other. Each table has its own mutex,
// held for a few instructions; the core never holds two at once.
class ServerCore : public ReactorHost {
public:
    static constexpr std::size_t blockSize = 128 * 1024;
    static constexpr int acceptBurst = 256;
    // How long stop() waits for calls still inside the listening or the UDP
    // socket after shutting them down (they return at once then).
    static constexpr Duration socketDrain = std::chrono::seconds(2);
    // The "busy" text of a session whose thread the system refused.
    static const char* const threadRefusedText;

    struct Parts {
        ProbeServer::Configuration configuration;
        std::uint16_t port = 0;
        UniqueFd listenSocket;
        UniqueFd udpSocket;
        std::shared_ptr<StatusBoard> board;
        std::shared_ptr<HostInfoProvider> hostInfo;
        std::shared_ptr<ProbeLogger> logger;
        std::vector<std::unique_ptr<Reactor>> reactors;
        ProbeLoadCapability loadCapability;
        ServerServices services;
    };

    explicit ServerCore(Parts parts);
    // Joins every thread still running (they end on the stop flag and on
    // their own time-outs).
    ~ServerCore() override;
    ServerCore(const ServerCore&) = delete;
    ServerCore& operator=(const ServerCore&) = delete;

    // Starts the host-information warm-up, the UDP service, the reactors,
    // the accept loop and the counters loop. Once.
    void start();
    // Stop flag, shutdown to every session, reactors woken, listener and UDP
    // socket shut, at most the configured wait for the threads, sockets closed
    // once no call is left on them. Once.
    void stop();
    // True when every thread of the core has ended.
    bool finished() const { return threads_->running() == 0; }
    // After the stop: whether a call that outlived its wait still keeps the
    // listening or the UDP socket open, and so the port taken.
    bool keepsListenSocket() const noexcept { return static_cast<bool>(listenSocket_); }
    bool keepsUDPSocket() const noexcept { return static_cast<bool>(udpSocket_); }
    // After the stop: closes each kept socket whose calls have all left since.
    void closeDrainedSockets() noexcept;

    const ProbeServer::Configuration& configuration() const noexcept { return configuration_; }
    // The configuration's time-outs as durations.
    const ServerTimeouts& timeouts() const noexcept { return timeouts_; }
    std::uint16_t port() const noexcept { return port_; }
    UDPEndpoint& udp() noexcept { return udp_; }
    StatusBoard& board() noexcept { return *board_; }
    HostInfoProvider& hostInfo() noexcept { return *hostInfo_; }
    ProbeLogger* logger() const noexcept { return logger_.get(); }
    ThreadTracker& threads() noexcept { return *threads_; }
    const std::shared_ptr<StopFlag>& stopFlag() const noexcept { return stopFlag_; }
    const ProbeLoadCapability& loadCapability() const noexcept { return loadCapability_; }
    const ServerServices& services() const noexcept { return services_; }
    std::span<const std::uint8_t> block() const noexcept { return block_; }
    std::size_t reactorCount() const noexcept { return reactors_.size(); }

    // The probe-wide test slot.
    Locked<std::optional<TestLock>> testLock;
    // Sessions that completed hello, by token.
    std::shared_ptr<SessionEntry> session(const SessionToken& token) const;
    void addSession(const SessionToken& token, std::shared_ptr<SessionEntry> entry);
    void removeSession(const SessionToken& token);
    // The TCP test that waits for its data connections.
    Locked<std::optional<std::pair<SessionToken, SessionQueueRef>>> pendingTCP;
    // The UDP upload being received.
    Locked<std::optional<UDPUploadState>> udpUpload;
    // The event queue of every live control session.
    void addControlQueue(const SessionQueueRef& queue);
    void removeControlQueue(const SessionQueueRef& queue);

    // The running load test (its type belongs to the load-test control); the
    // session's queue goes with it so that the probe's own stop can reach it.
    struct ActiveLoad {
        std::shared_ptr<LoadRun> run;
        std::uint64_t runID = 0;
        SessionQueueRef queue;
    };
    Locked<std::optional<ActiveLoad>> loadRun;
    // Asks the running load test to end (the menu's stop button); false when none runs.
    bool requestLoadStop();
    // Has every reactor close that run's load connections, waiting at most 2 s.
    void closeLoadConnections(std::uint64_t runID);

    // Routes a data connection to the TCP test waiting for its token, or closes it.
    void routeData(UniqueFd fd, IPv4Address peer, const DataHello& hello) override;

    std::atomic<std::uint64_t> connectionIDs{0};
    std::atomic<std::uint64_t> runIDs{0};
    // Control sessions holding a place: their thread was started and has not
    // ended, and they were not told to make room for another address.
    std::atomic<std::int64_t> controlSessions{0};
    std::atomic<std::uint64_t> echoes{0};
    std::atomic<std::uint64_t> discoveries{0};
    std::atomic<std::uint64_t> refusedReplies{0};
    // Wakes the counters loop early.
    void wakeCounters() { countersWake_.release(); }

    // ReactorHost
    bool isStopping() const noexcept override { return stopFlag_->isSet(); }
    std::uint64_t nextConnectionID() noexcept { return connectionIDs.fetch_add(1) + 1; }
    void preambleSettled(std::uint64_t id) noexcept override;
    Duration preambleTimeout() const noexcept override { return timeouts_.preamble; }
    void startControlSession(UniqueFd fd, IPv4Address peer) override;
    std::unique_ptr<LoadConnectionHandler> makeLoadHandler(ReactorLoop& loop) override;
    std::span<const std::uint8_t> payloadBlock() const noexcept override { return block_; }
    void logDebug(const std::string& message) override;
    void logWarning(const std::string& message) override;
    void logRepeated(const std::string& key, const std::string& message) override;
    void logInfo(const std::string& message);

    // A control session's place (given when its thread starts): the session
    // names its queue once it runs, and says when it runs a test; a session
    // that has run none may be told to make room for another address.
    void controlPlaceOpened(std::uint64_t place, const SessionQueueRef& queue);
    void controlPlaceTested(std::uint64_t place);
    // The "busy" text of a probe at its session limit.
    std::string sessionLimitText() const;

    // The shared payload of TCP and load streams: xorshift64* from the
    // golden-ratio seed, little-endian words.
    static std::vector<std::uint8_t> makeBlock();

private:
    void acceptLoop();
    void handOver(UniqueFd fd, IPv4Address peer, std::size_t& handedOver);
    void countersLoop();
    // Takes one of the configured control-session places, probe-wide and of
    // the peer's address.
    enum class Place { taken, probeFull, addressFull };
    struct TakenPlace {
        Place outcome = Place::taken;
        std::uint64_t place = 0;
        // The session told to make room, when the probe was at its limit.
        SessionQueueRef evicted;
        IPv4Address evictedPeer;
    };
    TakenPlace takeControlPlace(IPv4Address peer);
    void releaseControlPlace(std::uint64_t place) noexcept;
    void refuseControl(UniqueFd fd, IPv4Address peer, Place refusal);
    // Sends one error frame to a client that is not served and closes the connection.
    static void closeWithError(UniqueFd fd, const std::string& code, const std::string& message);

    ProbeServer::Configuration configuration_;
    ServerTimeouts timeouts_;
    std::uint16_t port_;
    // The sockets are closed at the stop once no call is left on them (the
    // UDP endpoint counts its own); threads that outlived its wait and call
    // later are refused.
    UniqueFd listenSocket_;
    UniqueFd udpSocket_;
    const int listenFD_;
    CallGate listenCalls_;
    UDPEndpoint udp_;
    std::shared_ptr<StatusBoard> board_;
    std::shared_ptr<HostInfoProvider> hostInfo_;
    std::shared_ptr<ProbeLogger> logger_;
    std::shared_ptr<StopFlag> stopFlag_;
    std::vector<std::unique_ptr<Reactor>> reactors_;
    ProbeLoadCapability loadCapability_;
    ServerServices services_;
    std::vector<std::uint8_t> block_;
    std::counting_semaphore<> countersWake_{0};
    Locked<std::unordered_map<SessionToken, std::shared_ptr<SessionEntry>>> sessions_;
    Locked<std::vector<SessionQueueRef>> controlQueues_;
    // Control connections refused at the session limit since the sessions
    // last fell to half of it; logged at the 1st, 2nd, 4th, 8th… refusal.
    std::atomic<std::int64_t> controlRefusals_{0};
    // Accepted sockets waiting for their preamble: by identifier (their
    // source address, host order, and reactor) and, oldest first, by address.
    struct PendingEntry {
        std::uint32_t address = 0;
        std::size_t reactor = 0;
    };
    struct PendingTable {
        std::unordered_map<std::uint64_t, PendingEntry> byID;
        std::unordered_map<std::uint32_t, std::set<std::uint64_t>> byAddress;
        void erase(std::uint64_t id);
    };
    Locked<PendingTable> pending_;
    // Control sessions by place (in the order they came) and by source
    // address, with the refusals at the address's cap since it last fell to
    // half of it (logged at the 1st, 2nd, 4th…).
    struct AddressSessions {
        std::int64_t sessions = 0;
        std::int64_t refusals = 0;
    };
    struct ControlPlace {
        std::uint32_t address = 0;
        SessionQueueRef queue;
        bool tested = false;
    };
    struct ControlTable {
        std::map<std::uint64_t, ControlPlace> places;
        std::unordered_map<std::uint32_t, AddressSessions> byAddress;
        std::uint64_t nextPlace = 0;
    };
    Locked<ControlTable> control_;
    bool stopped_ = false;
    // Last member: destroyed (joining the threads) before anything they use.
    std::unique_ptr<ThreadTracker> threads_;
};

}  // namespace kestrava
