#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "LoadEngine/Types/LoadEngineConfiguration.hpp"
#include "LoadEngine/Types/LoadPlan.hpp"

namespace kestrava::load {

// What the engine shares with all its workers.
class LoadEngineCore {
public:
    struct PlanState {
        LoadPlan plan = LoadPlan::idle();
        bool stopping = false;
    };

    LoadEngineCore(LoadEngineConfiguration configuration, std::int64_t workerCount)
        : configuration(std::move(configuration)), workerCount(workerCount) {}

    const LoadEngineConfiguration configuration;
    const std::int64_t workerCount;
    // Bumped by every plan change and by stop; workers compare it each pass.
    std::atomic<std::uint64_t> generation{0};
    // Connections released engine-wide; a paused worker resumes when it moves.
    std::atomic<std::uint64_t> closures{0};
    std::atomic<std::int64_t> openSockets{0};
    // Connection numbers, unique across workers.
    std::atomic<std::uint32_t> nextID{0};

    PlanState planState() const {
        std::lock_guard lock(planMutex_);
        return plan_;
    }
    // False when stopping: the plan stays.
    bool storePlan(const LoadPlan& plan);
    void setStopping();

    void threadsStarting(std::int64_t count);
    void threadFinished();
    // Blocks until every started worker thread has finished.
    void waitForThreads();
    std::int64_t runningThreads() const;

private:
    mutable std::mutex planMutex_;
    PlanState plan_;
    mutable std::mutex threadsMutex_;
    std::condition_variable threadsDone_;
    std::int64_t running_ = 0;
};

}  // namespace kestrava::load
