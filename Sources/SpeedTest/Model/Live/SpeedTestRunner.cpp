#include "SpeedTest/Model/Live/SpeedTestRunner.hpp"

#include "Platform/MainExecutor.hpp"
#include "Platform/ThreadName.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

#include <thread>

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

SpeedTestRunner::SpeedTestRunner(MainExecutor& main, std::string threadName)
    : main_(main), threadName_(std::move(threadName)), core_(std::make_shared<Core>()) {}

SpeedTestRunner::~SpeedTestRunner() = default;

bool SpeedTestRunner::isRunning() const noexcept { return core_->running; }
bool SpeedTestRunner::hasEngineTask() const noexcept { return core_->engineTask.has_value(); }

void SpeedTestRunner::cancel() noexcept {
    if (core_->engineTask) core_->engineTask->request_stop();
}

bool SpeedTestRunner::start(Engine engine, OnEvent onEvent, OnFinish onFinish) {
    if (core_->running) return false;
    std::stop_source stop;
    core_->running = true;
    core_->engineTask = stop;

    MainExecutor* main = &main_;
    auto deliver = std::make_shared<OnEvent>(std::move(onEvent));
    // Each event is posted as it is yielded, so the main thread sees them in
    // order, and the outcome is posted only once the sink can take no more.
    SpeedEventSink sink([main, deliver](SpeedEvent event) {
        main->post([deliver, event = std::move(event)] {
            if (*deliver) (*deliver)(event);
        });
    });
    std::weak_ptr<Core> weakCore = core_;
    std::thread thread([name = threadName_, engine = std::move(engine), sink, stop, main, deliver, weakCore,
                        onFinish = std::move(onFinish)]() mutable {
        setCurrentThreadName(name);
        SpeedTestOutcome outcome;
        try {
            outcome.result = engine(sink, stop.get_token());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        sink.finish();
        engine = nullptr;  // what the engine closure holds goes on this thread, before the outcome is out
        main->post([weakCore, deliver, onFinish = std::move(onFinish), outcome = std::move(outcome)]() mutable {
            if (auto core = weakCore.lock()) {
                core->engineTask.reset();
                core->running = false;
            }
            *deliver = nullptr;
            if (onFinish) onFinish(std::move(outcome));
        });
    });
    thread.detach();
    return true;
}

}  // namespace kestrava
