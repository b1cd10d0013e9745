#include "SpeedTest/Load/LoadDriver/RemoteLoadEngine.hpp"

namespace kestrava {

std::shared_ptr<RemoteLoadEngine> RemoteLoadEngine::start(std::shared_ptr<KVTPControl> control, std::int64_t engine,
                                                          std::int64_t workerThreads,
                                                          const load::LoadEngineConfiguration& configuration) {
    const std::string waiting = "motor de carga da origem";
    KVTPControl& link = *control;
    const KVTPIncoming reply = link.hub().request(
        startTimeout, waiting,
        [&] {
            link.sendRaw(KVTPOutgoing::PeerLoadStart{engine, workerThreads, configuration.connectTimeout,
                                                     configuration.acceptTimeout, configuration.stallTimeout});
        },
        [engine](const KVTPIncoming& m) {
            auto* started = m.get<KVTPIncoming::PeerLoadStarted>();
            return started && started->engine == engine;
        });
    if (!reply.is<KVTPIncoming::PeerLoadStarted>()) throw ProbeFailure::noResponse(waiting);
    return std::make_shared<RemoteLoadEngine>(std::move(control), engine);
}

RemoteLoadEngine::RemoteLoadEngine(std::shared_ptr<KVTPControl> control, std::int64_t engine)
    : control_(std::move(control)), engine_(engine) {}

void RemoteLoadEngine::apply(const load::LoadPlan& plan) {
    {
        // After the stop the origin no longer holds the number: its error
        // reply would fail whichever other request waits on the link.
        std::lock_guard lock(mutex_);
        if (state_.stopped) return;
    }
    try {
        control_->sendRaw(KVTPOutgoing::PeerLoadPlan{engine_, plan});
    } catch (...) {}
}

load::LoadSnapshot RemoteLoadEngine::snapshot() {
    {
        std::lock_guard lock(mutex_);
        if (state_.stopped) return state_.last;
    }
    try {
        const KVTPIncoming reply = control_->hub().request(
            snapshotTimeout, "fotografia da carga na origem",
            [this] { control_->sendRaw(KVTPOutgoing::PeerLoadSnapshot{engine_}); },
            [engine = engine_](const KVTPIncoming& m) {
                auto* snapshot = m.get<KVTPIncoming::PeerLoadSnapshot>();
                return snapshot && snapshot->engine == engine;
            });
        if (auto* answer = reply.get<KVTPIncoming::PeerLoadSnapshot>()) {
            std::lock_guard lock(mutex_);
            state_.last = answer->snapshot;
            if (answer->cpu) state_.cpu = answer->cpu;
            return answer->snapshot;
        }
    } catch (...) {}
    std::lock_guard lock(mutex_);
    load::LoadSnapshot fallback = state_.last;
    // A silent second shows no stale latencies.
    fallback.connectTime.reset();
    fallback.acceptTime.reset();
    fallback.responseTime.reset();
    fallback.checkTime.reset();
    return fallback;
}

void RemoteLoadEngine::stop() {
    {
        std::lock_guard lock(mutex_);
        if (state_.stopped) return;
    }
    std::optional<load::LoadSnapshot> final;
    try {
        const KVTPIncoming reply = control_->hub().request(
            stopTimeout, "fim da carga na origem", [this] { control_->sendRaw(KVTPOutgoing::PeerLoadStop{engine_}); },
            [engine = engine_](const KVTPIncoming& m) {
                auto* stopped = m.get<KVTPIncoming::PeerLoadStopped>();
                return stopped && stopped->engine == engine;
            });
        if (auto* answer = reply.get<KVTPIncoming::PeerLoadStopped>()) final = answer->snapshot;
    } catch (...) {}
    std::lock_guard lock(mutex_);
    if (final) state_.last = *final;
    state_.stopped = true;
}

std::optional<double> RemoteLoadEngine::originCPU() const {
    std::lock_guard lock(mutex_);
    return state_.cpu;
}

}  // namespace kestrava
