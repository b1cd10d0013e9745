#pragma once
#include "SpeedTest/Engine/Measurement/SpeedEvent.hpp"
#include "SpeedTest/Engine/Measurement/SpeedEventQueue.hpp"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace kestrava {

// Where an engine yields its events. Copies share one stream; yielding never
// blocks on the observer and never fails the producer: once the stream is
// finished (or the observer has gone) events are simply dropped.
class SpeedEventSink {
public:
    enum class YieldResult { enqueued, terminated };
    // Called for every event, one at a time; it must hand the event on
    // without waiting (post it to a queue or an executor).
    using Handler = std::function<void(SpeedEvent)>;

    // A sink that drops everything.
    SpeedEventSink();
    // onFinish runs once, when the stream is finished from either end.
    explicit SpeedEventSink(Handler handler, std::function<void()> onFinish = {});

    YieldResult yield(SpeedEvent event) const noexcept;
    // No event reaches the handler after this returns.
    void finish() const noexcept;
    bool isFinished() const noexcept;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The observer's end: the events of its sinks queued in order, read by one
// consumer, bounded as SpeedEventQueue is. Destroying it finishes the stream,
// so later yields are dropped.
class SpeedEventStream {
public:
    SpeedEventStream();
    ~SpeedEventStream();
    SpeedEventStream(const SpeedEventStream&) = delete;
    SpeedEventStream& operator=(const SpeedEventStream&) = delete;

    SpeedEventSink sink() const { return sink_; }

    // The next event, waiting for it; nothing once the stream is finished and
    // drained, or when stop is requested first.
    std::optional<SpeedEvent> next(std::stop_token stop = {});
    // The next event when one is queued.
    std::optional<SpeedEvent> tryNext();
    // Ends the stream: what is queued can still be read.
    void finish() noexcept;

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable_any ready;
        SpeedEventQueue events;
        bool finished = false;
    };
    std::shared_ptr<Queue> queue_;
    SpeedEventSink sink_;
};

}  // namespace kestrava
