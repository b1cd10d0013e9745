#include "SpeedTest/Model/Live/SpeedTestRunner.hpp"

#include "Platform/MainExecutor.hpp"
#include "Platform/Threads/ThreadTracker.hpp"
#include "SpeedTest/Engine/Measurement/SpeedEventQueue.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

#include <mutex>

namespace kestrava {

bool isCancellationError(const std::exception_ptr& error) noexcept {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (const ProbeCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool SpeedTestOutcome::isCancellation() const noexcept { return !result && isCancellationError(error); }

struct SpeedTestRunner::Core {
    bool running = false;  // the consumer's presence
    std::optional<std::stop_source> engineTask;
};

// What one run's engine thread shares with the jobs it posts to the main thread.
struct SpeedTestRunner::Run {
    MainExecutor* main = nullptr;
    std::weak_ptr<Core> core;
    OnEvent onEvent;
    std::mutex mutex;
    SpeedEventQueue events;
    bool drainPosted = false;

    // Engine side: queues the event and has the main thread drain the queue.
    static void yield(const std::shared_ptr<Run>& run, SpeedEvent event) {
        {
            std::lock_guard lock(run->mutex);
            run->events.push(std::move(event));
            if (run->drainPosted) return;
            run->drainPosted = true;
        }
        run->main->post([run] { run->drain(); });
    }

    // Main side: hands out what is queued, while the runner is still there.
    void drain() {
        for (;;) {
            std::optional<SpeedEvent> event;
            {
                std::lock_guard lock(mutex);
                event = events.pop();
                if (!event) {
                    drainPosted = false;
                    return;
                }
            }
            if (core.expired()) continue;
            if (onEvent) onEvent(*event);
        }
    }
};

SpeedTestRunner::SpeedTestRunner(MainExecutor& main, std::string threadName)
    : main_(main),
      threadName_(std::move(threadName)),
      core_(std::make_shared<Core>()),
      threads_(std::make_unique<ThreadTracker>()) {}

SpeedTestRunner::~SpeedTestRunner() {
    cancel();
    // Joins the engine's thread; what it posted meanwhile finds the core gone.
    threads_.reset();
    core_.reset();
}

bool SpeedTestRunner::isRunning() const noexcept { return core_->running; }
bool SpeedTestRunner::hasEngineTask() const noexcept { return core_->engineTask.has_value(); }

void SpeedTestRunner::cancel() noexcept {
    if (core_->engineTask) core_->engineTask->request_stop();
}

bool SpeedTestRunner::start(Engine engine, OnEvent onEvent, OnFinish onFinish) {
    if (core_->running) return false;
    std::stop_source stop;

    auto run = std::make_shared<Run>();
    run->main = &main_;
    run->core = core_;
    run->onEvent = std::move(onEvent);
    // Events are queued as they are yielded, so the main thread sees them in
    // order, and the outcome is posted only once the sink can take no more.
    SpeedEventSink sink([run](SpeedEvent event) { Run::yield(run, std::move(event)); });

    auto body = [engine = std::move(engine), sink, stop, run, onFinish = std::move(onFinish)]() mutable {
        SpeedTestOutcome outcome;
        try {
            outcome.result = engine(sink, stop.get_token());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        sink.finish();
        engine = nullptr;  // what the engine closure holds goes on this thread, before the outcome is out
        run->main->post([run, onFinish = std::move(onFinish), outcome = std::move(outcome)]() mutable {
            run->drain();
            auto core = run->core.lock();
            if (!core) return;
            core->engineTask.reset();
            core->running = false;
            run->onEvent = nullptr;
            if (onFinish) onFinish(std::move(outcome));
        });
    };
    threads_->spawn(threadName_, QualityOfService::userInitiated, std::move(body));
    core_->running = true;
    core_->engineTask = stop;
    return true;
}

}  // namespace kestrava
