#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "SpeedTest/Probe/Control/PeerHub.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

using namespace kestrava;
using namespace std::chrono_literals;
using In = KVTPIncoming;

namespace {
In snapshot(std::int64_t engine) { return In::PeerLoadSnapshot{engine, {}, std::nullopt}; }
PeerHub::Match engineIs(std::int64_t engine) {
    return [engine](const In& m) {
        auto* s = m.get<In::PeerLoadSnapshot>();
        return s && s->engine == engine;
    };
}
void waitForPending(const PeerHub& hub, std::size_t n) {
    for (int i = 0; i < 500 && hub.pendingRequests() < n; ++i) std::this_thread::sleep_for(2ms);
}
}  // namespace

TEST(PeerHub, AReplyDuringTheSendIsDelivered) {
    PeerHub hub;
    const In got = hub.request(
        5, "x", [&] { hub.dispatch(snapshot(1)); }, engineIs(1));
    EXPECT_EQ(got, snapshot(1));
    EXPECT_EQ(hub.pendingRequests(), 0u);
}

TEST(PeerHub, SubscribersSeeEverythingAndUnclaimedRepliesAreGone) {
    PeerHub hub;
    std::vector<In> seen;
    const auto id = hub.subscribe([&](const In& m) { seen.push_back(m); });
    hub.dispatch(snapshot(7));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_THROW((void)hub.request(
                     0.05, "instantâneo", [] {}, engineIs(7)),
                 ProbeFailure);
    hub.unsubscribe(id);
    hub.unsubscribe(id);
    hub.unsubscribe(12345);
    hub.dispatch(snapshot(7));
    EXPECT_EQ(seen.size(), 1u);
}

TEST(PeerHub, TheOlderOfTwoAcceptingRequestsWins) {
    PeerHub hub;
    auto older = std::async(std::launch::async, [&] {
        return hub.request(
            5, "a", [] {}, engineIs(1));
    });
    waitForPending(hub, 1);
    auto younger = std::async(std::launch::async, [&] {
        try {
            return hub.request(
                0.3, "b", [] {}, engineIs(1));
        } catch (const ProbeFailure& f) {
            return In(In::Unknown{f.what()});
        }
    });
    waitForPending(hub, 2);
    hub.dispatch(snapshot(1));
    EXPECT_EQ(older.get(), snapshot(1));
    EXPECT_EQ(younger.get(), In(In::Unknown{ProbeFailure::noResponse("b").what()}));
}

TEST(PeerHub, FailuresOfSendOldestAndClose) {
    PeerHub hub;
    EXPECT_THROW((void)hub.request(
                     5, "x", [] { throw ProbeFailure::stalled(5); }, engineIs(1)),
                 ProbeFailure);
    EXPECT_EQ(hub.pendingRequests(), 0u);
    EXPECT_FALSE(hub.failOldest(std::make_exception_ptr(ProbeFailure::closed())));

    // The oldest fails whatever it waits for.
    auto oldest = std::async(std::launch::async, [&] {
        return hub.request(
            5, "x", [] {}, engineIs(9));
    });
    waitForPending(hub, 1);
    EXPECT_TRUE(hub.failOldest(std::make_exception_ptr(ProbeFailure::probeError("peer", "não deu"))));
    try {
        (void)oldest.get();
        FAIL();
    } catch (const ProbeFailure& f) {
        EXPECT_EQ(f, ProbeFailure::probeError("peer", "não deu"));
    }

    std::atomic<bool> sent{false};
    auto waiting = std::async(std::launch::async, [&] {
        return hub.request(
            5, "x", [] {}, engineIs(3));
    });
    waitForPending(hub, 1);
    hub.close(std::make_exception_ptr(ProbeFailure::closed()));
    hub.close(std::make_exception_ptr(ProbeFailure::stalled(1)));
    EXPECT_THROW((void)waiting.get(), ProbeFailure);
    try {
        (void)hub.request(
            5, "x", [&] { sent = true; }, engineIs(3));
        FAIL();
    } catch (const ProbeFailure& f) {
        EXPECT_EQ(f, ProbeFailure::closed());
    }
    EXPECT_FALSE(sent);
    // Subscribers still hear after a close.
    int heard = 0;
    hub.subscribe([&](const In&) { ++heard; });
    hub.dispatch(snapshot(1));
    EXPECT_EQ(heard, 1);
}

TEST(PeerHub, CancellingTheWaitEndsIt) {
    PeerHub hub;
    std::stop_source source;
    std::thread canceller([&] {
        waitForPending(hub, 1);
        source.request_stop();
    });
    EXPECT_THROW((void)hub.request(
                     30, "x", [] {}, engineIs(1), source.get_token()),
                 ProbeCancelled);
    canceller.join();
    EXPECT_EQ(hub.pendingRequests(), 0u);
}
