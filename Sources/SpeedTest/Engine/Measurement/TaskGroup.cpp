#include "SpeedTest/Engine/Measurement/TaskGroup.hpp"

#include "SpeedTest/HTTP/CancellationError.hpp"

namespace kestrava {

TaskGroup::TaskGroup(std::stop_token parent) : stop_(std::make_shared<StopFlag>()) {
    tracker_ = std::make_unique<ThreadTracker>(stop_);
    if (parent.stop_possible()) link_.emplace(parent, std::function<void()>([stop = stop_] { stop->set(); }));
}

TaskGroup::~TaskGroup() {
    link_.reset();
    stop_->set();
    tracker_.reset();  // joins every thread
}

void TaskGroup::spawn(const std::string& name, QualityOfService qos, std::function<void(std::stop_token)> body) {
    tracker_->spawn(name, qos, [this, body = std::move(body)](std::stop_token stop) {
        try {
            body(stop);
        } catch (const CancellationError&) {
        } catch (...) {
            capture(std::current_exception());
        }
    });
}

void TaskGroup::capture(std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        if (!firstError_) firstError_ = std::move(error);
    }
    stop_->set();
}

void TaskGroup::wait() { (void)tracker_->waitAll(Duration::max()); }

std::exception_ptr TaskGroup::firstError() const {
    std::lock_guard lock(mutex_);
    return firstError_;
}

void TaskGroup::rethrowFirstError() const {
    if (auto error = firstError()) std::rethrow_exception(error);
}

}  // namespace kestrava
