#include "LoadEngine/Core/LoadEngineCore.hpp"

namespace kestrava::load {

bool LoadEngineCore::storePlan(const LoadPlan& plan) {
    std::lock_guard lock(planMutex_);
    if (plan_.stopping) return false;
    plan_.plan = plan;
    return true;
}

void LoadEngineCore::setStopping() {
    std::lock_guard lock(planMutex_);
    plan_.plan = LoadPlan::idle();
    plan_.stopping = true;
}

void LoadEngineCore::threadsStarting(std::int64_t count) {
    std::lock_guard lock(threadsMutex_);
    running_ += count;
}

void LoadEngineCore::threadFinished() {
    bool last = false;
    {
        std::lock_guard lock(threadsMutex_);
        last = --running_ <= 0;
    }
    if (last) threadsDone_.notify_all();
}

void LoadEngineCore::waitForThreads() {
    std::unique_lock lock(threadsMutex_);
    threadsDone_.wait(lock, [&] { return running_ <= 0; });
}

std::int64_t LoadEngineCore::runningThreads() const {
    std::lock_guard lock(threadsMutex_);
    return running_;
}

}  // namespace kestrava::load
