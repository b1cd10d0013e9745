#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Base/StopFlag.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Sockets/DatagramSocket.hpp"
#include "SpeedTest/Probe/Sockets/ThreadGroup.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

// UDP echo latency by test phase: this computer's own "KVQE" requests to the
// probe (direct), or an origin probe's echoes towards its target (relayed).
// Every request keeps the phase it left in, whenever its answer comes.
class EchoProber : public std::enable_shared_from_this<EchoProber> {
public:
    enum class Phase : std::uint8_t { idle = 0, download = 1, upload = 2 };

    struct Probe {
        Phase phase = Phase::idle;
        UptimeInstant sentAt{};
        std::optional<double> rttMs;
    };
    struct State {
        std::vector<Probe> probes;  // position = sequence number
        std::map<Phase, std::int64_t> received;
        std::map<Phase, std::vector<double>> rtts;  // in the order the answers came
    };

    // Answers later than this are dropped.
    static constexpr Duration maxRTT = std::chrono::milliseconds(2'500);
    static constexpr std::size_t datagramSize = 16;

    // Direct: opens the socket (bound to the interface when one is given) with
    // a 100 ms receive time-out. Throws ProbeFailure.
    static std::shared_ptr<EchoProber> direct(IPv4Address host, std::uint16_t port,
                                              std::optional<std::uint32_t> interfaceIndex);
    // Relayed through the control connection to the origin; size is the echo
    // size asked of the origin.
    static std::shared_ptr<EchoProber> relayed(std::shared_ptr<KVTPControl> origin, IPv4Address target,
                                               std::uint16_t port, std::int64_t size);

    ~EchoProber();
    EchoProber(const EchoProber&) = delete;
    EchoProber& operator=(const EchoProber&) = delete;

    // Starts receiving (direct) or following the origin's answers; once, before the first send.
    void start();
    void sendOne();
    void setPhase(Phase phase) noexcept { currentPhase_.store(static_cast<std::uint8_t>(phase)); }
    Phase phase() const noexcept;

    // Sends one request now and then one every interval until stopped or destroyed.
    class Periodic {
    public:
        ~Periodic();
        Periodic(const Periodic&) = delete;
        Periodic& operator=(const Periodic&) = delete;
        void cancel();

    private:
        friend class EchoProber;
        Periodic() = default;
        std::shared_ptr<StopFlag> stop_ = std::make_shared<StopFlag>();
        ThreadGroup thread_;
    };
    std::unique_ptr<Periodic> periodic(std::chrono::duration<double> interval);

    struct Mean {
        std::optional<double> ms;
        std::int64_t count = 0;
        friend bool operator==(const Mean&, const Mean&) = default;
    };
    Mean mean(Phase phase) const;
    std::optional<SpeedTestResult::IdleLatency> idleLatency(const std::string& server) const;
    SpeedTestResult::NetworkLatency networkLatency() const;
    State state() const;

    // Ends receiving for good; the figures stay readable.
    void close();

    // The recording rules, for each kind of answer; false when it was dropped.
    bool recordDirect(std::uint32_t seq, UptimeInstant sentAt, UptimeInstant receivedAt);
    // The round trip as the origin's message carries it, in nanoseconds.
    bool recordRelayed(std::uint32_t seq, std::uint64_t rttNs);

    IPv4Address host() const noexcept { return host_; }
    std::uint16_t port() const noexcept { return port_; }

private:
    // What the receive thread holds: never the prober itself.
    struct Shared {
        mutable std::mutex mutex;
        State state;
        StopFlag stop;
    };

    EchoProber(IPv4Address host, std::uint16_t port) : host_(host), port_(port) {}
    static bool record(Shared& shared, std::uint32_t seq, std::optional<UptimeInstant> sentAt, Duration rtt);
    static void receiveLoop(Shared& shared, DatagramSocket& socket, IPv4Address host);

    std::shared_ptr<DatagramSocket> socket_;
    std::shared_ptr<KVTPControl> peer_;
    std::int64_t peerSize_ = 16;
    IPv4Address host_;
    std::uint16_t port_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::atomic<std::uint8_t> currentPhase_{0};
    std::mutex sendLock_;
    std::mutex subscriptionMutex_;
    std::optional<std::int64_t> subscription_;
    std::once_flag started_;
    std::once_flag closed_;
    ThreadGroup threads_;
};

}  // namespace kestrava
