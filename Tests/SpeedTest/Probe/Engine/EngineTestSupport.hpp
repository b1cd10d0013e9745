#pragma once
// The engine against the real probe on loopback, and against scripted probes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <net/if.h>
#include <string>
#include <vector>

#include "SpeedTest/Probe/Engine/ProbeSpeedEngine.hpp"

namespace kestrava::testing {

inline NetworkContext loopbackContext() {
    NetworkContext context;
    context.interfaceName = "lo";
    context.interfaceIndex = ::if_nametoindex("lo");
    context.displayName = "Loopback";
    context.kind = InterfaceKind::other;
    context.subnet = IPv4Subnet{IPv4Address(127, 0, 0, 1), IPv4Address(255, 0, 0, 0)};
    return context;
}

// What the LAN model sets, with a short test.
inline ProbeSpeedEngine::Configuration shortConfiguration(std::uint16_t port) {
    using namespace std::chrono_literals;
    return {2.0, 2, ProbeUDPSettings{10, 1200, 1}, 50, 20ms, 100ms, 4, 5, 100ms, 6, 8, false, port};
}

inline ProbeSpeedEngine engineFor(std::uint16_t port, ProbeSpeedEngine::Configuration c) {
    return ProbeSpeedEngine(loopbackContext(), IPv4Address(127, 0, 0, 1), std::nullopt, std::move(c), std::nullopt);
}

// Every event an engine yields, in order, readable while it runs.
class RecordedEvents {
public:
    SpeedEventSink sink() {
        return SpeedEventSink([this](SpeedEvent event) {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
            changed_.notify_all();
        });
    }
    std::vector<SpeedEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Waits until an event satisfies the condition.
    template <class Condition>
    bool waitFor(Condition condition, std::chrono::milliseconds within) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, within, [&] {
            for (const auto& e : events_)
                if (condition(e)) return true;
            return false;
        });
    }

    // One word per event; the live figures of a phase (progress, probe CPU,
    // UDP progress) in a row count as one "live".
    std::vector<std::string> outline() const {
        std::vector<std::string> words;
        for (const auto& e : events()) {
            std::string word = std::visit(
                [](const auto& v) -> std::string {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, SpeedEvent::Status>)
                        return "status";
                    else if constexpr (std::is_same_v<T, SpeedEvent::PhaseChange>)
                        return "phase:" + std::string(rawValue(v.phase));
                    else if constexpr (std::is_same_v<T, SpeedProgress> || std::is_same_v<T, SpeedEvent::ProbeCPU> ||
                                       std::is_same_v<T, UDPLiveProgress>)
                        return "live";
                    else if constexpr (std::is_same_v<T, SpeedTestResult::IdleLatency>)
                        return "idleLatency";
                    else if constexpr (std::is_same_v<T, SpeedEvent::TransferDone>)
                        return "transfer:" + std::string(rawValue(v.direction));
                    else if constexpr (std::is_same_v<T, SpeedTestResult::LANInfo>)
                        return "lanInfo";
                    else if constexpr (std::is_same_v<T, SpeedTestResult::ProbeInfo>)
                        return "probeInfo";
                    else if constexpr (std::is_same_v<T, SpeedEvent::Warning>)
                        return "warning";
                    else if constexpr (std::is_same_v<T, SpeedTestResult::UDPQuality>)
                        return "udpResult";
                    else if constexpr (std::is_same_v<T, ProbeDiagnosis>)
                        return "diagnosis";
                    else
                        return "other";
                },
                e.value());
            if (word == "live" && !words.empty() && words.back() == "live") continue;
            words.push_back(word);
        }
        return words;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SpeedEvent> events_;
};

}  // namespace kestrava::testing
