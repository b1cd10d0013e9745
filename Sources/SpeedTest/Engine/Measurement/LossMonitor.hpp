#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace kestrava {

class ICMPOutcome;

// Packet loss and round-trip times by ICMP echo while a speed test runs:
// checks which targets answer at all, then echoes every answering target
// once per interval, counting per target and per test phase. Nothing is
// reported as an error; a silent target leaves its counts unanswered, and an
// ICMP socket the system refuses leaves them empty with unmeasured() saying why.
class LossMonitor {
public:
    using Role = SpeedTestResult::PacketLoss::Role;

    struct Target {
        IPv4Address address;
        Role role = Role::target;
        friend bool operator==(const Target&, const Target&) = default;
        friend auto operator<=>(const Target& a, const Target& b) {
            if (auto c = a.address <=> b.address; c != 0) return c;
            return static_cast<int>(a.role) <=> static_cast<int>(b.role);
        }
    };

    enum class Phase : std::uint8_t { idle = 0, download = 1, upload = 2 };
    static constexpr Phase allPhases[] = {Phase::idle, Phase::download, Phase::upload};

    struct PhaseCounts {
        std::int64_t sent = 0;
        std::int64_t received = 0;
        std::vector<double> rtts;  // ms, in the order the replies were recorded
        bool operator==(const PhaseCounts&) const = default;
    };

    // The public address echoed for the internet role (answers ICMP echo).
    static constexpr IPv4Address publicAddress{1, 1, 1, 1};
    static constexpr std::chrono::milliseconds defaultInterval{100};
    static constexpr double defaultTimeout = 2.5;
    // A shorter interval would start echoes without pause.
    static constexpr std::chrono::milliseconds minimumInterval{10};

    LossMonitor(std::vector<Target> targets, std::optional<std::uint32_t> interfaceIndex,
                std::chrono::nanoseconds interval = defaultInterval, double timeout = defaultTimeout);
    LossMonitor(const LossMonitor&) = delete;
    LossMonitor& operator=(const LossMonitor&) = delete;

    // The context's router (gateway), when it has one, then the public address.
    static std::vector<Target> internetTargets(const NetworkContext& context);

    // The whole measurement, on the calling thread (checks and echoes run on
    // threads of their own); returns once it has stopped: at once without
    // targets or when the ICMP socket cannot be opened, else after stop()
    // or a stop request on the token.
    void run(std::stop_token stop = {});
    void setPhase(Phase phase) noexcept { currentPhase_.store(static_cast<std::uint8_t>(phase)); }
    // The test wants no more echoes: echoes cut short from now on are not
    // counted as lost, and run() returns promptly.
    void stop() noexcept { stopping_.request_stop(); }

    std::vector<SpeedTestResult::PacketLoss> packetLoss() const;
    std::int64_t idleReplyCount() const;
    // Why nothing could be measured: the ICMP socket was refused. A warning
    // for the result, set once run() has given up.
    std::optional<std::string> unmeasured() const;
    // The text for a refused ICMP socket, by errno.
    static std::string unmeasuredText(int error);
    bool noTargetResponds() const;
    std::optional<SpeedTestResult::NetworkLatency> networkLatency(Role role) const;
    // The counts of one phase of one target (empty when nothing was recorded).
    PhaseCounts phaseCounts(const Target& target, Phase phase) const;

    const std::vector<Target>& targets() const noexcept { return targets_; }

private:
    struct Counts {
        std::int64_t sent = 0;
        std::int64_t received = 0;
        bool responded = false;
        bool checked = false;
        std::map<Phase, PhaseCounts> phases;
    };

    void record(const Target& target, Phase phase, const ICMPOutcome& outcome);

    mutable std::mutex mutex_;
    std::map<Target, Counts> counts_;
    std::optional<std::string> unmeasured_;
    std::stop_source stopping_;
    std::atomic<std::uint8_t> currentPhase_{0};
    std::vector<Target> targets_;
    std::optional<std::uint32_t> interfaceIndex_;
    std::chrono::nanoseconds interval_;
    double timeout_;
};

}  // namespace kestrava
