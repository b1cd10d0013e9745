#pragma once
#include <chrono>
#include <functional>
#include <optional>

#include "DesignSystem/Runtime/ScreenTask.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"

namespace kestrava {

class LANSpeedModel;

// The probe search a screen runs on its background task: a refresh at once,
// then one after every pause. A round that finds the screen busy only waits;
// the pause and the network are read afresh every round.
class ProbeSearchRounds {
public:
    struct Steps {
        std::function<bool(bool first)> busy;
        // Whether the refresh keeps its progress out of sight; by default the
        // first round follows the LAN model's own discovery state (visible
        // until it has searched once) and later ones are quiet.
        std::function<bool(bool first)> silent;
        std::function<std::chrono::milliseconds()> pause;
        std::function<std::optional<NetworkContext>()> context;
        // Told of every refresh it starts (optional).
        std::function<void()> searching;
    };

    ProbeSearchRounds(LANSpeedModel& lan, Steps steps) : lan_(lan), steps_(std::move(steps)) {}

    // The task's body calls it with `first`; later rounds follow by themselves.
    void round(bool first, const ScreenTask::Run& run);

private:
    LANSpeedModel& lan_;
    Steps steps_;
};

}  // namespace kestrava
