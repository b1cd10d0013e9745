#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "LoadEngine/Types/LoadEngineConfiguration.hpp"
#include "LoadEngine/Types/LoadLocalCapacity.hpp"
#include "LoadEngine/Types/LoadPlan.hpp"
#include "LoadEngine/Types/LoadSnapshot.hpp"
#include "Platform/UptimeClock.hpp"

namespace kestrava {
class ThreadTracker;
}

namespace kestrava::load {

class LoadEngineCore;
class LoadWorker;

// The load generator: 1 to 64 worker threads ("Kestrava.Bombardeio.<i>"),
// each an epoll loop over its share of the connections. Calling order: init,
// any number of apply, start once, apply and snapshot at will, stop once.
// Every member may be called from any thread.
class LoadEngine {
public:
    // Throws LoadEngineError: invalidSession for a session that is not 16
    // bytes, system when a worker's epoll instance cannot be made.
    explicit LoadEngine(LoadEngineConfiguration configuration);
    // A running engine is told to stop; its threads are joined once their
    // connections are gone (within the farewell grace).
    ~LoadEngine();
    LoadEngine(const LoadEngine&) = delete;
    LoadEngine& operator=(const LoadEngine&) = delete;

    // What this computer can hold; raises the descriptor limit as the engine does.
    static LoadLocalCapacity localCapacity();

    const LoadEngineConfiguration& configuration() const noexcept { return configuration_; }
    std::int64_t workerCount() const noexcept;

    void start();
    void apply(const LoadPlan& plan);
    // Counters are totals since the start; latency summaries cover the time
    // since the previous snapshot.
    LoadSnapshot snapshot();
    // Returns once every worker thread has ended and been joined.
    void stop();

private:
    struct Lifecycle {
        bool started = false;
        bool stopped = false;
        UptimeInstant startedAt{};
        UptimeInstant lastSnapshotAt{};
    };
    void wakeWorkers();

    LoadEngineConfiguration configuration_;
    std::shared_ptr<LoadEngineCore> core_;
    std::vector<std::shared_ptr<LoadWorker>> workers_;
    std::unique_ptr<ThreadTracker> threads_;
    std::mutex lifecycleMutex_;
    Lifecycle lifecycle_;
};

}  // namespace kestrava::load
