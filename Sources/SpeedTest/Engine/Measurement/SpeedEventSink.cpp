#include "SpeedTest/Engine/Measurement/SpeedEventSink.hpp"

#include <atomic>

namespace kestrava {

struct SpeedEventSink::State {
    // Recursive so that a handler may itself yield or finish the stream.
    std::recursive_mutex mutex;
    Handler handler;
    std::function<void()> onFinish;
    std::atomic<bool> finished{false};
};

SpeedEventSink::SpeedEventSink() : state_(std::make_shared<State>()) { state_->finished = true; }

SpeedEventSink::SpeedEventSink(Handler handler, std::function<void()> onFinish) : state_(std::make_shared<State>()) {
    state_->handler = std::move(handler);
    state_->onFinish = std::move(onFinish);
    if (!state_->handler) state_->finished = true;
}

SpeedEventSink::YieldResult SpeedEventSink::yield(SpeedEvent event) const noexcept {
    if (state_->finished) return YieldResult::terminated;
    std::lock_guard lock(state_->mutex);
    if (state_->finished) return YieldResult::terminated;
    try {
        state_->handler(std::move(event));
    } catch (...) {
        // An observer that cannot take an event loses it; the producer goes on.
        return YieldResult::terminated;
    }
    return YieldResult::enqueued;
}

void SpeedEventSink::finish() const noexcept {
    std::function<void()> onFinish;
    {
        std::lock_guard lock(state_->mutex);
        state_->finished = true;
        state_->handler = nullptr;
        onFinish = std::move(state_->onFinish);
        state_->onFinish = nullptr;
    }
    if (onFinish) {
        try {
            onFinish();
        } catch (...) {}
    }
}

bool SpeedEventSink::isFinished() const noexcept { return state_->finished; }

SpeedEventStream::SpeedEventStream()
    : queue_(std::make_shared<Queue>()),
      sink_(
          [queue = std::weak_ptr<Queue>(queue_)](SpeedEvent event) {
              auto q = queue.lock();
              if (!q) return;
              {
                  std::lock_guard lock(q->mutex);
                  if (q->finished) return;
                  q->events.push(std::move(event));
              }
              q->ready.notify_all();
          },
          [queue = std::weak_ptr<Queue>(queue_)] {
              auto q = queue.lock();
              if (!q) return;
              {
                  std::lock_guard lock(q->mutex);
                  q->finished = true;
              }
              q->ready.notify_all();
          }) {}

SpeedEventStream::~SpeedEventStream() { finish(); }

void SpeedEventStream::finish() noexcept {
    sink_.finish();
    {
        std::lock_guard lock(queue_->mutex);
        queue_->finished = true;
    }
    queue_->ready.notify_all();
}

std::optional<SpeedEvent> SpeedEventStream::next(std::stop_token stop) {
    std::unique_lock lock(queue_->mutex);
    queue_->ready.wait(lock, stop, [&] { return !queue_->events.empty() || queue_->finished; });
    return queue_->events.pop();
}

std::optional<SpeedEvent> SpeedEventStream::tryNext() {
    std::lock_guard lock(queue_->mutex);
    return queue_->events.pop();
}

}  // namespace kestrava
