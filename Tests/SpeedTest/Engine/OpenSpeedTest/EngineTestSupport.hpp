#pragma once
// What the engine tests share: a recorder of the events, the loopback
// context and a short run.
#include "SpeedTest/Engine/Measurement/SpeedEventSink.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestEngine.hpp"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kestrava::testing {

inline const IPv4Address loopback{127, 0, 0, 1};

// Events as the engine yielded them, in order.
struct Recorder {
    std::mutex mutex;
    std::vector<SpeedEvent> events;
    std::function<void(const SpeedEvent&)> also;

    SpeedEventSink sink() {
        return SpeedEventSink([this](SpeedEvent e) {
            if (also) also(e);
            std::lock_guard lock(mutex);
            events.push_back(std::move(e));
        });
    }
    template <class Case>
    std::vector<Case> all() {
        std::lock_guard lock(mutex);
        std::vector<Case> found;
        for (const auto& e : events)
            if (auto c = e.as<Case>()) found.push_back(*c);
        return found;
    }
    std::vector<SpeedPhase> phases() {
        std::vector<SpeedPhase> list;
        for (const auto& p : all<SpeedEvent::PhaseChange>()) list.push_back(p.phase);
        return list;
    }
    std::vector<std::string> statuses() {
        std::vector<std::string> list;
        for (const auto& s : all<SpeedEvent::Status>()) list.push_back(s.text);
        return list;
    }
    std::vector<std::string> warnings() {
        std::vector<std::string> list;
        for (const auto& w : all<SpeedEvent::Warning>()) list.push_back(w.text);
        return list;
    }
};

inline NetworkContext loopbackContext() {
    NetworkContext context;
    context.interfaceName = "lo";
    context.interfaceIndex = 1;
    context.displayName = "Loopback";
    context.subnet = IPv4Subnet{loopback, IPv4Address{255, 0, 0, 0}};
    return context;
}

inline OpenSpeedTestEngine::Configuration shortRun(bool measureLoss) {
    OpenSpeedTestEngine::Configuration c;
    c.duration = 2;
    c.connections = 2;
    c.measureLoss = measureLoss;
    return c;
}

}  // namespace kestrava::testing
