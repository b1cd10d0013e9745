#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

namespace kestrava {

// Carries values from one producer thread to one waiting consumer, with timed
// waits. Once finished it still hands out what it holds, then its failure on
// every later wait. It holds at most a bounded number of values and bytes, so a
// producer that outruns its consumer cannot grow it without end.
template <typename T>
class Mailbox {
public:
    struct Limits {
        std::size_t values = 4096;
        std::size_t bytes = 4 * 1024 * 1024;
    };

    Mailbox() = default;
    explicit Mailbox(Limits limits) : limits_(limits) {}

    // A timed wait expired.
    struct Timeout : std::exception {
        const char* what() const noexcept override { return "tempo de espera esgotado"; }
    };

    // Queues the value, counted as bytes towards the limit. False, and the
    // value dropped, when it would take the mailbox past either limit.
    bool push(T value, std::size_t bytes = 0) {
        {
            std::lock_guard lock(mutex_);
            const std::size_t held = buffer_.size() - head_;
            if (held >= limits_.values || bytes > limits_.bytes - heldBytes_) return false;
            buffer_.push_back(Entry{std::move(value), bytes});
            heldBytes_ += bytes;
        }
        changed_.notify_all();
        return true;
    }

    // The oldest value; waits at most max(timeout, 1 ms). Throws the stored
    // failure, Timeout, or ProbeCancelled when the token is triggered.
    T next(double timeout, std::stop_token stop = {}) {
        const UptimeInstant deadline = UptimeClock::now() + waitFor(timeout);
        std::unique_lock lock(mutex_);
        for (;;) {
            if (head_ < buffer_.size()) return take();
            if (failure_) std::rethrow_exception(failure_);
            if (stop.stop_requested()) throw ProbeCancelled();
            if (UptimeClock::now() >= deadline) throw Timeout();
            changed_.wait_until(lock, stop, deadline, [&] { return head_ < buffer_.size() || failure_; });
        }
    }

    // The oldest value without waiting; nothing when none is held and the
    // mailbox is still open, its failure once it was finished and drained.
    std::optional<T> poll() {
        std::lock_guard lock(mutex_);
        if (head_ < buffer_.size()) return take();
        if (failure_) std::rethrow_exception(failure_);
        return std::nullopt;
    }

    // The first failure stays; later ones are ignored.
    void finish(std::exception_ptr failure) {
        {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::move(failure);
        }
        changed_.notify_all();
    }

    // finish() was called: no value arrives any more.
    bool isFinished() const {
        std::lock_guard lock(mutex_);
        return failure_ != nullptr;
    }

    // Values held and not yet taken.
    std::size_t pending() const {
        std::lock_guard lock(mutex_);
        return buffer_.size() - head_;
    }

private:
    static Duration waitFor(double seconds) { return waitFromSeconds(seconds > 0.001 ? seconds : 0.001); }  // NaN too

    // Takes the head; compacts once more than 64 were taken and they outnumber the rest.
    T take() {
        T value = std::move(buffer_[head_].value);
        heldBytes_ -= buffer_[head_].bytes;
        ++head_;
        if (head_ >= 64 && buffer_.size() < 2 * head_) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        return value;
    }

    struct Entry {
        T value;
        std::size_t bytes;
    };

    Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<Entry> buffer_;
    std::size_t head_ = 0;
    std::size_t heldBytes_ = 0;
    std::exception_ptr failure_;
};

}  // namespace kestrava
