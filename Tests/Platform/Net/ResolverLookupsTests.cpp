#include "Platform/Net/ResolverLookups.hpp"
#include "Platform/ThreadName.hpp"
#include "Platform/UptimeClock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ending = ResolverLookups::Ending;

UptimeInstant in(Duration span) { return UptimeClock::now() + span; }

// Holds the calls that wait on it until it opens (at the latest when the test
// leaves), standing for a resolver that does not answer.
class Gate {
public:
    ~Gate() { open(); }
    void open() {
        {
            std::lock_guard guard(state_->lock);
            state_->open = true;
        }
        state_->changed.notify_all();
    }
    // A call that waits for the gate, then counts itself as done.
    std::function<void()> call(std::shared_ptr<std::atomic<int>> done) const {
        return [state = state_, done] {
            std::unique_lock guard(state->lock);
            state->changed.wait(guard, [&] { return state->open; });
            ++*done;
        };
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

bool eventually(const std::function<bool()>& condition) {
    const auto until = Clock::now() + 10s;
    while (!condition()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(ResolverLookups, AnswerWrittenOnTheNamedThreadIsSeenByTheCaller) {
    auto& lookups = ResolverLookups::create("Kestrava.test.lookup", 2);
    auto seen = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lookups.run([seen] { seen->push_back(currentThreadName()); }, in(10s)), Ending::answered);
    }
    EXPECT_EQ(*seen, std::vector<std::string>(3, "Kestrava.test.lookup"));
}

TEST(ResolverLookups, CallerThatGivesUpReturnsAtOnceAndTheCallFreesItselfLater) {
    struct Case {
        const char* what;
        std::chrono::milliseconds limit;
        std::chrono::milliseconds cancelAfter;  // zero: never
        Ending ending;
    };
    const Case cases[] = {
        {"deadline", 150ms, 0ms, Ending::timedOut},
        {"cancelled", 30s, 150ms, Ending::cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& lookups = ResolverLookups::create("Kestrava.test.lookup", 1);
        // Cancelled the given time after each call starts.
        auto giveUp = [&c] {
            return [c, start = Clock::now()] { return c.cancelAfter > 0ms && Clock::now() - start >= c.cancelAfter; };
        };
        Gate gate;
        auto done = std::make_shared<std::atomic<int>>(0);
        std::weak_ptr<std::atomic<int>> held = done;
        const auto start = Clock::now();
        EXPECT_EQ(lookups.run(gate.call(done), in(c.limit), giveUp()), c.ending);
        EXPECT_LT(Clock::now() - start, 2s) << "the caller waited for the call it gave up on";
        EXPECT_EQ(done->load(), 0);
        done.reset();

        // The call still holds the only place: the next caller waits for it
        // and gives up the same way, without asking (a call that would
        // have answered at once).
        auto second = std::make_shared<std::atomic<int>>(0);
        const auto again = Clock::now();
        EXPECT_EQ(lookups.run([second] { ++*second; }, in(c.limit), giveUp()), c.ending);
        EXPECT_GE(Clock::now() - again, c.ending == Ending::timedOut ? c.limit : c.cancelAfter);
        EXPECT_LT(Clock::now() - again, 2s);

        // Once the resolver answers, the call lets go of what it owned and of its place.
        gate.open();
        EXPECT_TRUE(eventually([&] { return held.expired(); }));
        EXPECT_EQ(second->load(), 0);
        EXPECT_EQ(lookups.run([second] { ++*second; }, in(10s)), Ending::answered);
        EXPECT_EQ(second->load(), 1);
    }
}

TEST(ResolverLookups, GivingUpBeforeThereIsAPlaceOrTimeAsksNothing) {
    auto& lookups = ResolverLookups::create("Kestrava.test.lookup", 1);
    auto ran = std::make_shared<std::atomic<int>>(0);
    auto count = [ran] { ++*ran; };
    EXPECT_EQ(lookups.run(count, UptimeClock::now()), Ending::timedOut);
    EXPECT_EQ(lookups.run(count, in(10s), [] { return true; }), Ending::cancelled);
    EXPECT_EQ(ran->load(), 0);
}

TEST(ResolverLookups, NeverMoreCallsAtOnceThanPlacesWhateverTheCallers) {
    constexpr int places = 3;
    auto& lookups = ResolverLookups::create("Kestrava.test.lookup", places);
    EXPECT_EQ(lookups.maximum(), places);
    auto running = std::make_shared<std::atomic<int>>(0);
    auto most = std::make_shared<std::atomic<int>>(0);
    auto call = [running, most] {
        const int now = ++*running;
        int seen = most->load();
        while (now > seen && !most->compare_exchange_weak(seen, now)) {}
        std::this_thread::sleep_for(20ms);
        --*running;
    };
    // Half of the callers give up early, so that calls outlive their callers.
    std::vector<std::thread> callers;
    std::atomic<int> answered{0};
    for (int i = 0; i < 4 * places; ++i) {
        callers.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                if (lookups.run(call, in(i % 2 ? 5ms : 10s)) == Ending::answered) ++answered;
            }
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_TRUE(eventually([&] { return *running == 0; }));
    EXPECT_LE(most->load(), places);
    EXPECT_EQ(most->load(), places) << "the callers never filled the places";
    EXPECT_GE(answered.load(), 2 * places * 5) << "a patient caller went without an answer";
}

}  // namespace
}  // namespace kestrava
