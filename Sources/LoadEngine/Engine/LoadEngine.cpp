#include "LoadEngine/Engine/LoadEngine.hpp"

#include <algorithm>
#include <string>

#include "LoadEngine/Core/LoadEngineCore.hpp"
#include "LoadEngine/Core/LoadSystem.hpp"
#include "LoadEngine/Histogram/LatencyHistogram.hpp"
#include "LoadEngine/Types/LoadEngineError.hpp"
#include "LoadEngine/Types/LoadLimits.hpp"
#include "LoadEngine/Worker/LoadWorker.hpp"
#include "Platform/Threads/ThreadTracker.hpp"

namespace kestrava::load {

LoadEngine::LoadEngine(LoadEngineConfiguration configuration) : configuration_(std::move(configuration)) {
    if (configuration_.session.size() != 16)
        throw LoadEngineError::invalidSession(static_cast<std::int64_t>(configuration_.session.size()));
    LoadSystem::raiseDescriptorLimit();
    core_ = std::make_shared<LoadEngineCore>(configuration_, LoadLimits::workerThreads(configuration_.workerThreads));
    workers_.reserve(static_cast<std::size_t>(core_->workerCount));
    try {
        for (std::int64_t i = 0; i < core_->workerCount; ++i)
            workers_.push_back(std::make_shared<LoadWorker>(i, core_));
    } catch (...) {
        for (auto& worker : workers_) worker->closeQueue();
        throw;
    }
    threads_ = std::make_unique<ThreadTracker>();
}

LoadEngine::~LoadEngine() {
    core_->setStopping();
    core_->generation.fetch_add(1);
    bool started = false;
    {
        std::lock_guard lock(lifecycleMutex_);
        started = lifecycle_.started;
    }
    if (started)
        wakeWorkers();
    else
        for (auto& worker : workers_) worker->closeQueue();
    threads_.reset();  // joins the workers
}

std::int64_t LoadEngine::workerCount() const noexcept { return core_->workerCount; }

LoadLocalCapacity LoadEngine::localCapacity() {
    const std::int64_t descriptors = LoadSystem::raiseDescriptorLimit();
    const std::int64_t first = LoadSystem::sysctlInteger("net.inet.ip.portrange.first").value_or(49'152);
    const std::int64_t last = LoadSystem::sysctlInteger("net.inet.ip.portrange.last").value_or(65'535);
    LoadLocalCapacity capacity;
    capacity.ephemeralPorts = std::max<std::int64_t>(0, last - first + 1);
    capacity.fileDescriptors = descriptors;
    capacity.maxConnections = std::max<std::int64_t>(0, std::min(capacity.ephemeralPorts, descriptors) - 512);
    return capacity;
}

void LoadEngine::start() {
    {
        std::lock_guard lock(lifecycleMutex_);
        if (lifecycle_.started || lifecycle_.stopped) return;
        lifecycle_.started = true;
        lifecycle_.startedAt = lifecycle_.lastSnapshotAt = LoadSystem::now();
    }
    core_->threadsStarting(core_->workerCount);
    for (auto& worker : workers_) {
        auto core = core_;
        try {
            threads_->spawn("Kestrava.Bombardeio." + std::to_string(worker->index()), QualityOfService::userInitiated,
                            [worker, core] {
                                worker->run();
                                core->threadFinished();
                            });
        } catch (...) {
            // No thread: this worker's share is simply not served.
            worker->closeQueue();
            core->threadFinished();
        }
    }
}

void LoadEngine::apply(const LoadPlan& plan) {
    core_->storePlan(plan);
    core_->generation.fetch_add(1);
    wakeWorkers();
}

void LoadEngine::wakeWorkers() {
    for (auto& worker : workers_) worker->wake();
}

LoadSnapshot LoadEngine::snapshot() {
    std::lock_guard lock(lifecycleMutex_);
    if (!lifecycle_.started) return LoadSnapshot{};
    const UptimeInstant now = LoadSystem::now();
    const UptimeInstant previous = lifecycle_.lastSnapshotAt;
    lifecycle_.lastSnapshotAt = now;

    LoadCounters counters;
    std::int64_t active = 0;
    std::int64_t opening = 0;
    std::array<LatencyHistogram, 4> histograms;
    std::optional<LoadLocalLimit> localLimit;
    std::optional<LoadErrorNote> note;
    for (auto& worker : workers_) {
        std::lock_guard workerLock(worker->sharedMutex);
        auto& shared = worker->shared;
        counters.add(shared.counters);
        active += shared.active;
        opening += shared.opening;
        for (std::size_t k = 0; k < histograms.size(); ++k) {
            if (shared.histograms[k].count() == 0) continue;
            histograms[k].merge(shared.histograms[k]);
            shared.histograms[k].reset();
        }
        if (!localLimit) localLimit = shared.localLimit;
        if (shared.lastError && (!note || shared.lastError->at >= note->at)) note = shared.lastError;
    }
    const auto plan = core_->planState();
    std::int64_t target = 0;
    if (!plan.stopping)
        if (const auto* concurrent = std::get_if<LoadPlan::Concurrent>(&plan.plan.value))
            target = std::max<std::int64_t>(concurrent->connections, 0);

    LoadSnapshot s;
    s.elapsed = secondsOf(now - lifecycle_.startedAt);
    s.interval = secondsOf(now - previous);
    s.active = active;
    s.opening = opening;
    s.target = target;
    s.attempts = counters.attempts;
    s.established = counters.established;
    s.accepted = counters.accepted;
    s.closedByApp = counters.closedByApp;
    s.failures = counters.failures;
    s.responses = counters.responses;
    s.bytesReceived = counters.bytesReceived;
    s.bytesSent = counters.bytesSent;
    s.connectTime = histograms[LoadWorker::connectHistogram].summary();
    s.acceptTime = histograms[LoadWorker::acceptHistogram].summary();
    s.responseTime = histograms[LoadWorker::responseHistogram].summary();
    s.checkTime = histograms[LoadWorker::checkHistogram].summary();
    s.localLimit = localLimit;
    if (note) s.lastError = note->message(configuration_);
    return s;
}

void LoadEngine::stop() {
    bool started = false;
    {
        std::lock_guard lock(lifecycleMutex_);
        started = lifecycle_.started;
        lifecycle_.stopped = true;
    }
    core_->setStopping();
    core_->generation.fetch_add(1);
    if (!started) {
        for (auto& worker : workers_) worker->closeQueue();
        return;
    }
    wakeWorkers();
    core_->waitForThreads();
    // The bodies have returned; reap them so that no thread is left behind.
    threads_->waitAll(std::chrono::seconds(5));
}

}  // namespace kestrava::load
