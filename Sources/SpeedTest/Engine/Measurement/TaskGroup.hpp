#pragma once
#include "Base/StopFlag.hpp"
#include "Platform/Threads/QualityOfService.hpp"
#include "Platform/Threads/ThreadTracker.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace kestrava {

// Named threads that share one stop source, linked to the owner's stop
// token. The first failure a body throws (anything but a cancellation) is
// kept and stops the others. The group waits for every thread before it is
// destroyed, so bodies may use what the owner keeps on its stack.
class TaskGroup {
public:
    explicit TaskGroup(std::stop_token parent = {});
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Throws ThreadStartError when the system refuses the thread.
    void spawn(const std::string& name, QualityOfService qos, std::function<void(std::stop_token)> body);

    // Asks every body to stop; they see it on their token.
    void cancel() noexcept { stop_->set(); }
    bool isCancelled() const noexcept { return stop_->isSet(); }
    std::stop_token token() const noexcept { return stop_->token(); }
    // Returns once no member thread runs.
    void wait();
    int running() const { return tracker_->running(); }

    std::exception_ptr firstError() const;
    // The first failure, rethrown; nothing when there was none.
    void rethrowFirstError() const;

private:
    void capture(std::exception_ptr error);

    std::shared_ptr<StopFlag> stop_;
    std::optional<std::stop_callback<std::function<void()>>> link_;
    mutable std::mutex mutex_;
    std::exception_ptr firstError_;
    std::unique_ptr<ThreadTracker> tracker_;
};

}  // namespace kestrava
