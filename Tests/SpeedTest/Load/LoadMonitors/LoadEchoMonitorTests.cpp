#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Load/LoadMonitors/LoadEchoMonitor.hpp"
#include "SpeedTest/Probe/Origin/OriginFixture.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "Support/NetworkNamespace.hpp"

using namespace std::chrono_literals;

namespace kestrava::testing {
namespace {

const IPv4Address loopback(127, 0, 0, 1);

// Threads of this process whose kernel name is `name`.
int threadsNamed(const std::string& name) {
    int n = 0;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return -1;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        if (line == name) ++n;
    }
    ::closedir(dir);
    return n;
}

// The figures of every collect over about `span`, summed.
LoadEchoMonitor::Interval gather(LoadEchoMonitor& monitor, Duration span) {
    LoadEchoMonitor::Interval total;
    const auto end = UptimeClock::now() + span;
    while (UptimeClock::now() < end) {
        std::this_thread::sleep_for(250ms);
        auto part = monitor.collect();
        total.rtts.insert(total.rtts.end(), part.rtts.begin(), part.rtts.end());
        total.sent += part.sent;
        total.lost += part.lost;
    }
    return total;
}

// About 50 echoes a second for two seconds, none lost; then a close within
// about one receive time-out. The figures of the run (with what the close
// still collected) are returned for the answer checks of each mode.
LoadEchoMonitor::Interval expectFiftyASecondThenAQuickClose(LoadEchoMonitor& monitor,
                                                            const std::function<void()>& beforeClose = {}) {
    const auto started = UptimeClock::now();
    monitor.start(20ms);
    monitor.start(20ms);  // once only
    auto total = gather(monitor, 2s);
    const double seconds = secondsOf(UptimeClock::now() - started);
    EXPECT_GT(static_cast<double>(total.sent), 0.7 * 50 * seconds);
    EXPECT_LE(static_cast<double>(total.sent), 50 * seconds + 2);
    EXPECT_EQ(total.lost, 0);
    for (double rtt : total.rtts) EXPECT_LT(rtt, 1000.0);
    if (beforeClose) beforeClose();
    const auto closing = UptimeClock::now();
    monitor.close();
    EXPECT_LT(UptimeClock::now() - closing, 1s);
    const auto rest = monitor.collect();
    total.sent += rest.sent;
    total.rtts.insert(total.rtts.end(), rest.rtts.begin(), rest.rtts.end());
    return total;
}

TEST(LoadEchoMonitorRules, RepliesCountOnlyForTheirOwnPendingEchoWithinOneSecond) {
    LoadEchoMonitor monitor(loopback, 9, std::nullopt);
    const std::uint64_t t0 = 5'000'000'000;
    const auto a = monitor.recordSend(t0);
    const auto b = monitor.recordSend(t0 + 1);
    const auto c = monitor.recordSend(t0 + 2);
    EXPECT_EQ(a, LoadEchoMonitor::firstSeq);
    EXPECT_FALSE(monitor.acceptDirect(a, t0 + 7, t0 + 10)) << "another echoed send time";
    EXPECT_FALSE(monitor.acceptDirect(a, t0, t0 - 1)) << "a reply before its send";
    EXPECT_TRUE(monitor.acceptDirect(a, t0, t0 + 1'000'000'000)) << "exactly one second";
    EXPECT_FALSE(monitor.acceptDirect(a, t0, t0 + 2'000'000)) << "answered twice";
    EXPECT_FALSE(monitor.acceptDirect(b, t0 + 1, t0 + 1 + 1'000'000'001));
    EXPECT_FALSE(monitor.acceptRelayed(c, 1'000'000'001));
    // The path map's relayed echoes on the same link never land here.
    for (std::uint32_t seq : {0u, 5u, 29u, 10'001u, 10'360u}) EXPECT_FALSE(monitor.acceptRelayed(seq, 1'000'000));
    EXPECT_TRUE(monitor.acceptRelayed(c, 2'500'000));

    auto interval = monitor.collect(t0 + 1 + 1'000'000'000);  // b sent exactly 1 s before: still pending
    EXPECT_EQ(interval.rtts, (std::vector<double>{1000.0, 2.5}));
    EXPECT_EQ(interval.sent, 3);
    EXPECT_EQ(interval.lost, 0);
    const auto d = monitor.recordSend(t0 + 5'000'000'000);  // stamped after the next collect's clock
    interval = monitor.collect(t0 + 2 + 1'000'000'000);
    EXPECT_EQ(interval.lost, 1);
    EXPECT_EQ(interval.sent, 1);
    EXPECT_FALSE(monitor.acceptDirect(b, t0 + 1, t0 + 500)) << "already counted lost";
    EXPECT_EQ(monitor.collect(t0 + 3'000'000'000), (LoadEchoMonitor::Interval{{}, 0, 0})) << d;
    EXPECT_EQ(monitor.collect(t0 + 3'000'000'000), (LoadEchoMonitor::Interval{{}, 0, 0}));
}

TEST(LoadEchoMonitorRules, ANonPositiveIntervalIsRefusedAndNothingIsSentBeforeStart) {
    LoadEchoMonitor monitor(loopback, 9, std::nullopt);
    EXPECT_THROW(monitor.start(Duration::zero()), std::invalid_argument);
    EXPECT_THROW(monitor.start(-1ms), std::invalid_argument);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(monitor.collect(), (LoadEchoMonitor::Interval{{}, 0, 0}));
    monitor.close();
    monitor.close();
}

class LoadEchoMonitorProbeTest : public OriginFixture {
protected:
    // The monitor's threads have left /proc: a joined thread's entry can
    // outlive the join by a moment, one left running never goes.
    static bool echoThreadsGone() {
        return eventually([] { return threadsNamed("load.echo.tx") + threadsNamed("load.echo.rx") == 0; }, 2000ms);
    }
};

TEST_F(LoadEchoMonitorProbeTest, DirectEchoesRunAtFiftyASecondAndCloseJoinsBothThreadsQuickly) {
    LoadEchoMonitor monitor(originAddress, port, std::nullopt);
    std::thread watcher([&] {
        // Both threads run while the echoes go out.
        (void)eventually([&] { return threadsNamed("load.echo.tx") == 1 && threadsNamed("load.echo.rx") == 1; },
                         1500ms);
        EXPECT_EQ(threadsNamed("load.echo.tx"), 1);
        EXPECT_EQ(threadsNamed("load.echo.rx"), 1);
    });
    const auto total = expectFiftyASecondThenAQuickClose(monitor);
    watcher.join();
    EXPECT_TRUE(echoThreadsGone()) << threadsNamed("load.echo.tx") << " tx, " << threadsNamed("load.echo.rx") << " rx";
    EXPECT_GE(static_cast<double>(total.rtts.size()), 0.9 * static_cast<double>(total.sent) - 3);
    EXPECT_EQ(monitor.collect(), (LoadEchoMonitor::Interval{{}, 0, 0})) << "nothing is sent after the close";
}

TEST_F(LoadEchoMonitorProbeTest, RelayedEchoesRunAtFiftyASecondThroughTheOrigin) {
    auto peer = openGreetedPeer();
    // Every reply the origin relays for the monitor, seen here as well: the
    // answers still on their way at the close are waited for, not guessed.
    std::mutex mutex;
    std::set<std::uint32_t> answered;
    const auto watch = peer.control->hub().subscribe([&](const KVTPIncoming& m) {
        const auto* r = m.get<KVTPIncoming::PeerEchoReply>();
        if (!r || r->seq < LoadEchoMonitor::firstSeq) return;
        std::lock_guard lock(mutex);
        answered.insert(r->seq);
    });
    {
        LoadEchoMonitor monitor(peer.control, targetAddress, targetPort);
        std::size_t answeredBeforeClose = 0;
        const auto total = expectFiftyASecondThenAQuickClose(monitor, [&] {
            std::lock_guard lock(mutex);
            answeredBeforeClose = answered.size();
        });
        EXPECT_TRUE(echoThreadsGone()) << threadsNamed("load.echo.tx") << " tx, " << threadsNamed("load.echo.rx")
                                       << " rx";
        const auto sent = static_cast<std::uint32_t>(total.sent);
        const auto all = [&] {
            std::lock_guard lock(mutex);
            return answered.size() == sent && *answered.rbegin() == LoadEchoMonitor::firstSeq + sent - 1;
        };
        // One receive limit of the monitor for the last of them.
        EXPECT_TRUE(eventually(all, 1500ms)) << answered.size() << " of " << sent << " echoes answered";
        // The monitor counted every reply that came before its close (one
        // may have been on its way through the hub right then), each once.
        EXPECT_GE(total.rtts.size() + 1, answeredBeforeClose);
        EXPECT_LE(total.rtts.size(), static_cast<std::size_t>(sent));
        EXPECT_EQ(monitor.collect(), (LoadEchoMonitor::Interval{{}, 0, 0})) << "nothing is sent after the close";
    }
    peer.control->hub().unsubscribe(watch);
    // The link still serves the origin's own requests once the monitor is gone.
    const auto reply = peer.control->hub().request(
        2, "eco",
        [&] {
            peer.control->sendRaw(KVTPOutgoing::PeerEcho{7, 16});
        },
        // A late answer to one of the monitor's echoes may still come first.
        [](const KVTPIncoming& m) {
            const auto* r = m.get<KVTPIncoming::PeerEchoReply>();
            return r && r->seq == 7;
        });
    EXPECT_EQ(reply.get<KVTPIncoming::PeerEchoReply>()->seq, 7u);
    peer.control->close();
}

class LoadEchoMonitorNamespaceTest : public ServerFixture {
protected:
    void SetUp() override {
        const std::string why = testnet::unavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        if (testnet::run({"nft", "--version"}) != 0) GTEST_SKIP() << "nft is missing";
        ServerFixture::SetUp();
    }
    testnet::Namespaces spaces;
};

TEST_F(LoadEchoMonitorNamespaceTest, DroppingOneEchoInFiveShowsAboutTwentyPercentLost) {
    const std::string ns = spaces.add("echo");
    testnet::InNamespace in(ns);
    startServer();
    testnet::Namespaces::nft(ns,
                             "table inet kvecho {\n"
                             "  chain input {\n"
                             "    type filter hook input priority 0; policy accept;\n"
                             "    udp dport " +
                                 std::to_string(port) +
                                 " numgen inc mod 5 == 0 drop\n"
                                 "  }\n"
                                 "}\n",
                             (folder / "echo.nft").string());
    LoadEchoMonitor monitor(loopback, port, std::nullopt);
    monitor.start(20ms);
    auto total = gather(monitor, 2s);
    monitor.close();
    std::this_thread::sleep_for(1100ms);
    const auto rest = monitor.collect();  // the last second's echoes are now old enough
    total.sent += rest.sent;
    total.lost += rest.lost;
    ASSERT_GT(total.sent, 40);
    const double lost = static_cast<double>(total.lost) / static_cast<double>(total.sent) * 100.0;
    EXPECT_NEAR(lost, 20.0, 3.0);
    // An echo in flight at the close counts lost.
    EXPECT_NEAR(static_cast<double>(total.rtts.size() + static_cast<std::size_t>(total.lost)),
                static_cast<double>(total.sent), 2.0);
}

}  // namespace
}  // namespace kestrava::testing
