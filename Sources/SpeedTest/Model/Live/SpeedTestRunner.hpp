#pragma once
#include "SpeedTest/Engine/Measurement/SpeedEvent.hpp"
#include "SpeedTest/Engine/Measurement/SpeedEventSink.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace kestrava {

class MainExecutor;
class ThreadTracker;

// How a run ended: the engine's result, or what it threw.
struct SpeedTestOutcome {
    std::optional<SpeedTestResult> result;
    std::exception_ptr error;  // set exactly when result is not

    bool succeeded() const noexcept { return result.has_value(); }
    // The engine gave up because its stop was requested.
    bool isCancellation() const noexcept;
};

// True for the errors the engines throw when their stop was requested.
bool isCancellationError(const std::exception_ptr& error) noexcept;

// Runs one speed-test engine at a time on a named thread and hands its events,
// then its outcome, to the main thread in the order they were yielded; events
// the main thread has not taken yet are bounded as SpeedEventQueue is. Used on
// the main thread only. Destroying the runner mid-run cancels the engine and
// waits for its thread; no callback runs after that.
class SpeedTestRunner {
public:
    using Engine = std::function<SpeedTestResult(const SpeedEventSink& events, std::stop_token stop)>;
    using OnEvent = std::function<void(const SpeedEvent&)>;
    using OnFinish = std::function<void(SpeedTestOutcome)>;

    explicit SpeedTestRunner(MainExecutor& main, std::string threadName = "Kestrava.speedtest.engine");
    ~SpeedTestRunner();
    SpeedTestRunner(const SpeedTestRunner&) = delete;
    SpeedTestRunner& operator=(const SpeedTestRunner&) = delete;

    // Returns at once. Ignored (false) while a run is in progress; a new start
    // is accepted again from inside onFinish.
    bool start(Engine engine, OnEvent onEvent, OnFinish onFinish);

    // A run is in progress (its events are still being delivered).
    bool isRunning() const noexcept;
    // The engine of the run can still be asked to stop.
    bool hasEngineTask() const noexcept;
    // Asks the running engine to stop; it ends with its cancellation error.
    void cancel() noexcept;

private:
    struct Core;
    struct Run;
    MainExecutor& main_;
    std::string threadName_;
    std::shared_ptr<Core> core_;
    std::unique_ptr<ThreadTracker> threads_;
};

}  // namespace kestrava
