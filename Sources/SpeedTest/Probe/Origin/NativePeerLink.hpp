#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Base/StopFlag.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Interfaces/NetInterface.hpp"
#include "LanCore/Peer/PeerOriginProvider.hpp"
#include "LoadEngine/Engine/LoadEngine.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Engine/Measurement/HostCPUSampler.hpp"
#include "SpeedTest/Probe/Origin/EchoChannel.hpp"
#include "SpeedTest/Probe/Planes/LocalTCPPlane.hpp"
#include "SpeedTest/Probe/Planes/LocalUDPReceiver.hpp"
#include "SpeedTest/Probe/Planes/LocalUDPSender.hpp"
#include "SpeedTest/Probe/Protocol/KVTPSession.hpp"
#include "SpeedTest/Probe/Sockets/TCPSocket.hpp"
#include "SpeedTest/Probe/Sockets/ThreadGroup.hpp"
#include "SpeedTest/Results/SpeedDirection.hpp"

namespace kestrava {

// One probe-to-probe test seen from the origin: the control connection to the
// target, relayed both ways, and the measurements the client asks the origin
// to run towards the target, reported on every tick. handle(), tick(),
// close() and summary() run on the server's session thread and never wait on
// the network beyond one control write; slow work runs on background threads
// that keep the link alive until they end.
class NativePeerLink final : public PeerOriginLink, public std::enable_shared_from_this<NativePeerLink> {
public:
    using Emit = PeerOriginProvider::Emit;
    using Ended = PeerOriginProvider::Ended;

    // Connects, writes the control opening, opens the echo channel, builds the
    // first reply and starts the reader and echo threads. Throws
    // PeerOriginError when the target cannot be reached, the echo channel's
    // error when its socket cannot be made.
    static std::shared_ptr<NativePeerLink> open(IPv4Address host, std::uint16_t port, Emit emit, Ended ended);

    ~NativePeerLink() override;

    const std::vector<std::uint8_t>& ready() const override { return ready_; }
    bool handle(std::span<const std::uint8_t> message) override;
    void tick() override;
    void close() override;
    std::string summary() const override;

    // "N s com host" below a minute, "M min S s com host" from then on.
    static std::string summaryText(std::int64_t seconds, IPv4Address host);
    // The "local" object of the ready reply for the source address ip: the
    // first listed interface that carries it, in the welcome's form.
    static std::string localJSON(IPv4Address ip, const std::vector<NetInterface>& inventory);
    // Why the target could not be reached, naming it once: host:port.
    static std::string unreachableTarget(const std::string& target, const std::exception& failure);
    // {"type":"peerMessage","message":<frame>}: the frame's bytes unchanged.
    static std::vector<std::uint8_t> relayed(std::span<const std::uint8_t> frame);

    IPv4Address host() const noexcept { return host_; }
    std::uint16_t port() const noexcept { return port_; }
    // Background threads still running (tests).
    int runningTasks() const { return tasks_.running(); }

    struct Private;
    NativePeerLink(Private, IPv4Address host, std::uint16_t port, std::shared_ptr<TCPSocket> control, Emit emit,
                   Ended ended);

private:
    struct TCPRun {
        std::shared_ptr<LocalTCPPlane> plane;
        SpeedDirection direction = SpeedDirection::download;
        std::int64_t streams = 1;
        std::optional<UptimeInstant> startedAt;
    };
    struct Receiver {
        std::shared_ptr<LocalUDPReceiver> plane;
        bool registeredReported = false;
        bool finishing = false;
    };
    struct State {
        std::optional<KVTPSession> session;
        std::optional<TCPRun> tcp;
        // A "peerTcp" whose streams are still connecting, and the time the
        // target's "started" came while they were (it may beat the opening).
        bool tcpOpening = false;
        std::optional<UptimeInstant> startedWhileOpening;
        std::shared_ptr<LocalUDPSender> udpSender;
        std::optional<Receiver> udpReceiver;
        std::map<std::int64_t, std::shared_ptr<load::LoadEngine>> engines;
        HostCPUSampler cpu;
        UptimeInstant cpuAt{};
        std::optional<double> cpuValue;
        bool closed = false;
    };

    // ---- link
    void readLoop();
    void inspect(std::span<const std::uint8_t> frame);
    bool writeToTarget(std::span<const std::uint8_t> body);
    // A keepalive to the target when nothing went to it for a while.
    void keepTargetAwake();
    void emitObject(const nlohmann::json& object);
    void error(const std::string& message);
    void background(std::function<void(const std::shared_ptr<NativePeerLink>&)> job);
    std::optional<double> refreshCPU();
    std::vector<std::uint8_t> readyMessage();

    // ---- measurements
    std::optional<KVTPSession> sessionOrRefuse();
    void startTCP(const nlohmann::json& request);
    void stopTCP();
    void startUDPSend(const nlohmann::json& request);
    void startUDPReceive(const nlohmann::json& request);
    void registerUDP(const nlohmann::json& request);
    void finishUDPReceive();
    void startLoad(const nlohmann::json& request);
    void planLoad(const nlohmann::json& request);
    void snapshotLoad(const nlohmann::json& request);
    void stopLoad(const nlohmann::json& request);
    // A port the client named for UDP: only the target's own one is allowed.
    std::optional<std::uint16_t> targetPortOrRefuse(const nlohmann::json& request, const std::string& type);

    std::vector<std::uint8_t> ready_;
    IPv4Address host_;
    std::uint16_t port_;
    std::shared_ptr<TCPSocket> control_;
    Emit emit_;
    Ended ended_;
    mutable std::mutex stateMutex_;
    State state_;
    std::mutex sendMutex_;
    std::atomic<std::uint64_t> lastWriteNs_{nanosecondsOf(UptimeClock::now())};
    StopFlag readerStop_;
    std::shared_ptr<StopFlag> closing_ = std::make_shared<StopFlag>();
    std::chrono::system_clock::time_point openedAt_ = std::chrono::system_clock::now();
    std::unique_ptr<EchoChannel> echo_;
    // Last: joined before the pieces above go.
    ThreadGroup threads_;
    ThreadGroup tasks_;
};

}  // namespace kestrava
