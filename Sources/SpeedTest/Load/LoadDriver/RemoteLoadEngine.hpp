#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "LoadEngine/Types/LoadEngineConfiguration.hpp"
#include "SpeedTest/Load/LoadDriver/LoadDriver.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"

namespace kestrava {

// A load engine that an origin probe runs towards the target, commanded over
// the control connection that relays through that origin. Every message
// carries the engine's number; the connection is neither opened nor closed here.
class RemoteLoadEngine final : public LoadDriver {
public:
    struct State {
        load::LoadSnapshot last;
        std::optional<double> cpu;
        bool stopped = false;
    };

    static constexpr double startTimeout = 8;
    static constexpr double snapshotTimeout = 3;
    static constexpr double stopTimeout = 10;

    // Asks the origin for engine number `engine` (the configuration's three
    // time-outs and the worker threads are sent) and waits up to 8 s for it.
    // Throws ProbeFailure: noResponse("motor de carga da origem"), the
    // origin's refusal (code "peer"), a send failure or the closed hub.
    static std::shared_ptr<RemoteLoadEngine> start(std::shared_ptr<KVTPControl> control, std::int64_t engine,
                                                   std::int64_t workerThreads,
                                                   const load::LoadEngineConfiguration& configuration);

    RemoteLoadEngine(std::shared_ptr<KVTPControl> control, std::int64_t engine);

    // The origin's engine already runs once start(control:...) returned.
    void start() override {}
    // Dropped silently when the send fails, and not sent once stopped.
    void apply(const load::LoadPlan& plan) override;
    // Without an answer in 3 s: the last counters, no latency summaries.
    load::LoadSnapshot snapshot() override;
    // Waits up to 10 s for the final snapshot; stopped in every case.
    void stop() override;
    std::optional<double> originCPU() const override;

    std::int64_t engine() const noexcept { return engine_; }

private:
    std::shared_ptr<KVTPControl> control_;
    std::int64_t engine_;
    mutable std::mutex mutex_;
    State state_;
};

}  // namespace kestrava
