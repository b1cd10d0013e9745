#include "Builders.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "Platform/MainExecutor.hpp"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using testing::record;
using testing::subnet;
using Kind = NetInterface::Kind;

class FakeWatcher final : public PathWatcher {
public:
    explicit FakeWatcher(int& stops, std::function<void()>& fire) : stops_(stops), fire_(fire) {}
    bool start(std::function<void()> onChange) override {
        fire_ = std::move(onChange);
        return true;
    }
    void stop() override {
        ++stops_;
        fire_ = nullptr;
    }

private:
    int& stops_;
    std::function<void()>& fire_;
};

// A monitor whose snapshots run only when the test says so.
struct Harness {
    QueueExecutor executor;
    std::vector<std::function<void()>> jobs;  // refreshes in flight
    std::vector<NetInterface> list;
    int snapshots = 0;
    int watchersMade = 0;
    int watcherStops = 0;
    std::function<void()> fire;
    int clock = 0;

    InterfaceMonitor::Options options() {
        InterfaceMonitor::Options o;
        o.snapshot = [this] {
            ++snapshots;
            return list;
        };
        o.pathWatcher = [this] {
            ++watchersMade;
            return std::make_unique<FakeWatcher>(watcherStops, fire);
        };
        o.runner = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        o.now = [this] { return InterfaceMonitor::Clock::time_point(std::chrono::seconds(++clock)); };
        return o;
    }
    // Runs the refreshes in flight and publishes them on the main thread.
    void complete() {
        auto pending = std::move(jobs);
        jobs.clear();
        for (auto& j : pending) j();
        executor.drain();
    }
};

TEST(InterfaceMonitor, StartsOncePublishesAndRestarts) {
    Harness h;
    h.list = {record("eth0", Kind::ethernet, true, {subnet("10.0.0.2/24")})};
    InterfaceMonitor monitor(h.executor, h.options());
    EXPECT_TRUE(monitor.interfaces().empty());
    EXPECT_EQ(monitor.lastUpdate(), InterfaceMonitor::distantPast);

    monitor.start();
    monitor.start();
    EXPECT_EQ(h.watchersMade, 1);
    EXPECT_EQ(h.jobs.size(), 1u);
    EXPECT_EQ(h.executor.pendingTimed(), 1u);   // one periodic task
    EXPECT_TRUE(monitor.interfaces().empty());  // nothing before the first refresh completes
    h.complete();
    ASSERT_EQ(monitor.interfaces().size(), 1u);
    EXPECT_NE(monitor.lastUpdate(), InterfaceMonitor::distantPast);
    EXPECT_FALSE(monitor.isRefreshing());

    monitor.stop();
    EXPECT_EQ(h.watcherStops, 1);
    monitor.start();
    EXPECT_EQ(h.watchersMade, 2);
    monitor.stop();
}

TEST(InterfaceMonitor, RequestsDuringARefreshAreDropped) {
    Harness h;
    InterfaceMonitor monitor(h.executor, h.options());
    monitor.start();
    ASSERT_EQ(h.jobs.size(), 1u);
    h.fire();  // a path update from the watcher's thread
    h.executor.drain();
    monitor.refresh();
    EXPECT_EQ(h.jobs.size(), 1u);
    h.complete();
    h.fire();
    h.executor.drain();
    EXPECT_EQ(h.jobs.size(), 1u);  // after it, a path update refreshes
    monitor.stop();
}

TEST(InterfaceMonitor, IdenticalListsNotifyOnceButTouchLastUpdate) {
    Harness h;
    h.list = {record("eth0", Kind::ethernet, true, {subnet("10.0.0.2/24")})};
    InterfaceMonitor monitor(h.executor, h.options());
    int listChanges = 0, updates = 0;
    monitor.observeInterfaces([&] { ++listChanges; });
    auto token = monitor.observeLastUpdate([&] { ++updates; });
    monitor.refresh();
    h.complete();
    monitor.refresh();
    h.complete();
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(updates, 2);

    h.list[0].counters.bytesIn = 99;  // counters are part of the equality
    monitor.refresh();
    h.complete();
    EXPECT_EQ(listChanges, 2);
    monitor.removeObserver(token);
    monitor.refresh();
    h.complete();
    EXPECT_EQ(updates, 3);
}

TEST(InterfaceMonitor, PeriodicRefreshEndsWithStopButAFlightStillPublishes) {
    Harness h;
    InterfaceMonitor monitor(h.executor, h.options());
    monitor.start();
    h.complete();
    EXPECT_EQ(h.snapshots, 1);
    h.executor.advance(2000ms);
    EXPECT_EQ(h.jobs.size(), 1u);  // the periodic refresh
    h.executor.advance(2000ms);
    EXPECT_EQ(h.jobs.size(), 1u);  // still in flight: nothing more
    h.list = {record("wlan0", Kind::wifi)};
    monitor.stop();
    h.complete();
    EXPECT_EQ(monitor.interfaces().size(), 1u);  // the refresh in flight at stop published
    const int before = h.snapshots;
    h.executor.advance(10000ms);
    EXPECT_TRUE(h.jobs.empty());
    EXPECT_EQ(h.snapshots, before);
    EXPECT_EQ(h.executor.pendingTimed(), 0u);
}

TEST(InterfaceMonitor, StopWhileIdleRefreshesOnceMoreThenNothing) {
    Harness h;
    InterfaceMonitor monitor(h.executor, h.options());
    monitor.start();
    h.complete();
    h.executor.advance(1000ms);  // inside the periodic wait
    monitor.stop();
    h.executor.drain();
    EXPECT_EQ(h.jobs.size(), 1u);
    h.complete();
    h.executor.advance(10000ms);
    EXPECT_TRUE(h.jobs.empty());
    EXPECT_EQ(h.snapshots, 2);
}

TEST(InterfaceMonitor, LookupsKeepListOrder) {
    Harness h;
    auto first = record("eth0", Kind::ethernet, true, {subnet("10.0.0.2/24")});
    first.displayName = "first";
    auto second = first;
    second.displayName = "second";
    auto vpn = record("tun0", Kind::vpn);
    auto wifi = record("wlan0", Kind::wifi);
    h.list = {first, vpn, second, wifi};
    InterfaceMonitor monitor(h.executor, h.options());
    monitor.refresh();
    h.complete();
    EXPECT_EQ(monitor.interface(std::string("eth0"))->displayName, "first");
    EXPECT_FALSE(monitor.interface(std::nullopt));
    EXPECT_FALSE(monitor.interface(std::string("en9")));
    EXPECT_FALSE(monitor.primary());
    auto selectable = monitor.selectable();
    ASSERT_EQ(selectable.size(), 3u);
    EXPECT_EQ(selectable[0].displayName, "first");
    EXPECT_EQ(selectable[1].displayName, "second");
    EXPECT_EQ(selectable[2].bsdName, "wlan0");

    h.list[3].isPrimary = true;
    monitor.refresh();
    h.complete();
    EXPECT_EQ(monitor.primary()->bsdName, "wlan0");
}

TEST(InterfaceMonitor, AReleasedMonitorIgnoresLateResults) {
    Harness h;
    h.list = {record("eth0", Kind::ethernet, true, {subnet("10.0.0.2/24")})};
    int published = 0;
    {
        InterfaceMonitor monitor(h.executor, h.options());
        (void)monitor.observeInterfaces([&] { ++published; });
        (void)monitor.observeLastUpdate([&] { ++published; });
        monitor.start();
        ASSERT_EQ(h.jobs.size(), 1u);  // a refresh is in flight when the monitor goes
    }
    h.complete();  // the snapshot finishes after the monitor is gone
    EXPECT_EQ(h.snapshots, 1);
    h.executor.advance(5000ms);
    // Nothing was published, and no periodic refresh outlived the monitor.
    EXPECT_EQ(published, 0);
    EXPECT_EQ(h.snapshots, 1);
    EXPECT_TRUE(h.jobs.empty());
}

TEST(InterfaceMonitor, TheSystemMonitorPublishesThisMachinesInterfaces) {
    QueueExecutor executor;
    InterfaceMonitor monitor(executor);
    monitor.start();
    for (int i = 0; i < 500 && monitor.lastUpdate() == InterfaceMonitor::distantPast; ++i) {
        executor.drain();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(monitor.lastUpdate(), InterfaceMonitor::distantPast);
    for (const auto& i : monitor.interfaces()) EXPECT_NE(i.bsdName, "lo");
    monitor.stop();
}

}  // namespace
}  // namespace kestrava
