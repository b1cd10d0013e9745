#include "SpeedTest/Probe/Control/PeerHub.hpp"

#include <chrono>
#include <vector>

#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

namespace kestrava {

void PeerHub::complete(const std::shared_ptr<Slot>& slot, std::optional<KVTPIncoming> message,
                       std::exception_ptr error) {
    {
        std::lock_guard lock(slot->mutex);
        slot->resolved = true;
        slot->message = std::move(message);
        slot->error = std::move(error);
    }
    slot->done.notify_all();
}

bool PeerHub::take(std::int64_t id, std::shared_ptr<Slot>& slot) {
    std::lock_guard lock(mutex_);
    for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
        if (it->id != id) continue;
        slot = it->slot;
        waiters_.erase(it);
        return true;
    }
    return false;
}

KVTPIncoming PeerHub::request(double timeout, const std::string& waitingFor, const std::function<void()>& send,
                              const Match& until, std::stop_token stop) {
    auto slot = std::make_shared<Slot>();
    std::int64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = ++next_;
        if (closed_) std::rethrow_exception(closed_);
        waiters_.push_back(Waiter{id, until, slot});
    }
    try {
        send();
    } catch (...) {
        std::shared_ptr<Slot> taken;
        if (take(id, taken)) throw;
        // A reply or a close got there first: that outcome stands.
    }

    const UptimeInstant deadline = UptimeClock::now() + waitFromSeconds(timeout);
    {
        std::unique_lock lock(slot->mutex);
        slot->done.wait_until(lock, stop, deadline, [&] { return slot->resolved; });
    }
    std::shared_ptr<Slot> taken;
    if (take(id, taken)) {
        if (stop.stop_requested()) throw ProbeCancelled();
        throw ProbeFailure::noResponse(waitingFor);
    }
    // Removed by whoever resolves it; wait for the result it is writing.
    std::unique_lock lock(slot->mutex);
    slot->done.wait(lock, [&] { return slot->resolved; });
    // Taken out, so that the error is let go of on this thread, which reads
    // it, and not on the resolving one when it drops the slot after us.
    if (std::exception_ptr error = std::move(slot->error)) std::rethrow_exception(std::move(error));
    return std::move(*slot->message);
}

std::int64_t PeerHub::subscribe(Handler handler) {
    std::lock_guard lock(mutex_);
    const std::int64_t id = ++next_;
    handlers_.emplace(id, std::make_shared<Handler>(std::move(handler)));
    return id;
}

void PeerHub::unsubscribe(std::int64_t id) {
    std::shared_ptr<Handler> released;
    std::lock_guard lock(mutex_);
    auto it = handlers_.find(id);
    if (it == handlers_.end()) return;
    released = std::move(it->second);
    handlers_.erase(it);
}

void PeerHub::dispatch(const KVTPIncoming& message) {
    std::shared_ptr<Slot> winner;
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        std::lock_guard lock(mutex_);
        for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
            bool accepted = false;
            try {
                accepted = it->match && it->match(message);
            } catch (...) {}
            if (!accepted) continue;
            winner = it->slot;
            waiters_.erase(it);
            break;
        }
        handlers.reserve(handlers_.size());
        for (const auto& [id, handler] : handlers_) handlers.push_back(handler);
    }
    for (const auto& handler : handlers) {
        try {
            (*handler)(message);
        } catch (...) {
            // A subscriber's failure is its own; the others still see the message.
        }
    }
    if (winner) complete(winner, message, nullptr);
}

bool PeerHub::failOldest(std::exception_ptr error) {
    std::shared_ptr<Slot> oldest;
    {
        std::lock_guard lock(mutex_);
        if (waiters_.empty()) return false;
        oldest = waiters_.front().slot;
        waiters_.pop_front();
    }
    complete(oldest, std::nullopt, std::move(error));
    return true;
}

void PeerHub::close(std::exception_ptr error) {
    std::list<Waiter> taken;
    {
        std::lock_guard lock(mutex_);
        if (!closed_) closed_ = error;
        taken.swap(waiters_);
    }
    for (auto& w : taken) complete(w.slot, std::nullopt, error);
}

std::size_t PeerHub::pendingRequests() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

}  // namespace kestrava
