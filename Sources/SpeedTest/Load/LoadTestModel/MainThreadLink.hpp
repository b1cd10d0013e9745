#pragma once
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>

#include "Platform/MainExecutor.hpp"

namespace kestrava {

// Thrown on the worker when its owner went away while the worker waited.
class MainThreadGone : public std::exception {
public:
    const char* what() const noexcept override { return "o modelo foi fechado"; }
};

// How a worker thread hands stretches of work to the main thread and waits
// for them. When the owner goes, abandon() (on the main thread) makes every
// pending and later job a no-op and wakes the worker, whose waits then throw
// MainThreadGone; the owner then joins the worker.
class MainThreadLink : public std::enable_shared_from_this<MainThreadLink> {
public:
    explicit MainThreadLink(MainExecutor& main) : main_(main) {}

    // Runs job on the main thread and returns its result or rethrows its exception.
    template <typename Job>
    auto run(Job job) -> std::invoke_result_t<Job> {
        using Result = std::invoke_result_t<Job>;
        struct Slot {
            bool done = false;
            std::exception_ptr error;
            std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
        };
        auto slot = std::make_shared<Slot>();
        main_.post([self = shared_from_this(), slot, job = std::move(job)]() mutable {
            if (self->abandoned()) return;
            try {
                if constexpr (std::is_void_v<Result>)
                    job();
                else
                    slot->value.emplace(job());
            } catch (...) {
                slot->error = std::current_exception();
            }
            const std::lock_guard lock(self->mutex_);
            slot->done = true;
            self->changed_.notify_all();
        });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slot->done || abandoned_; });
        if (!slot->done) throw MainThreadGone();
        if (slot->error) std::rethrow_exception(slot->error);
        if constexpr (!std::is_void_v<Result>) return std::move(*slot->value);
    }

    // Sleeps on the worker; false when the owner went away meanwhile.
    bool sleep(std::chrono::steady_clock::duration duration) {
        std::unique_lock lock(mutex_);
        return !changed_.wait_for(lock, duration, [&] { return abandoned_; });
    }

    void abandon() {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
        stop_.request_stop();
        changed_.notify_all();
    }
    bool abandoned() const {
        const std::lock_guard lock(mutex_);
        return abandoned_;
    }
    // Triggered by abandon(): the blocking calls of the worker watch it.
    std::stop_token stopToken() const { return stop_.get_token(); }

private:
    MainExecutor& main_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool abandoned_ = false;
    std::stop_source stop_;
};

}  // namespace kestrava
