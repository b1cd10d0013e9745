#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "SpeedTest/Map/PathMapper/PathMapper.hpp"
#include "SpeedTest/Probe/Origin/OriginFixture.hpp"
#include "Support/HelperProcess.hpp"
#include "Support/NetworkNamespace.hpp"

using namespace std::chrono_literals;

namespace kestrava::testing {
namespace {

// The origin probe in a process of its own, on 127.0.0.1 of the namespace
// of the thread that starts it. It can be held still (SIGSTOP) with its
// connections left open, as a frozen program leaves them; it is let go and
// ended when the test ends, also when the test fails.
class OriginProcess {
public:
    explicit OriginProcess(const std::filesystem::path& log) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        process_ = test::HelperProcess(
            {KESTRAVA_PATH_MAP_ORIGIN_PROBE, std::to_string(::getpid()), std::to_string(fds[1]), log.string()}, fds[1]);
        ::close(fds[1]);
        std::istringstream line(test::readLine(fds[0], 10'000));
        ::close(fds[0]);
        line >> port_ >> pid_;
    }
    // Let go first: a process held still would keep the helper's SIGTERM pending.
    ~OriginProcess() { letGo(); }

    bool started() const { return port_ != 0 && pid_ > 0; }
    std::uint16_t port() const { return port_; }

    // Returns once the kernel shows the process stopped.
    bool holdStill() {
        if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) return false;
        for (int i = 0; i < 5000; ++i) {
            std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const auto close = text.rfind(')');
            if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T') return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    void letGo() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }

private:
    test::HelperProcess process_;
    std::uint16_t port_ = 0;
    pid_t pid_ = 0;
};

// The target in this process, the origin in its own.
class PathMapperFrozenOriginTest : public OriginFixture {
protected:
    void SetUp() override {
        OriginFixture::SetUp();
        server->stop();
        server.reset();
    }
};

const std::string originSilent = "O Kestrava Probe não respondeu a tempo (resposta da origem (info)).";

bool anyFinding(const PathMap& map, const std::string& part) {
    return std::any_of(map.findings.begin(), map.findings.end(),
                       [&](const std::string& f) { return f.find(part) != std::string::npos; });
}

// An origin held still keeps its connection open, so no closed connection
// tells that its relay is gone: left at that, its unanswered echoes were
// read as the path's loss (a finished map from part of the series, after
// some 20 s). An origin that answers nothing, not even "info", is a lost
// relay, found within one echo's wait and the origin's time to answer:
// during the series the mapping fails, during the sweep the sweep stops as
// for a closed relay. One held for a moment, which then answers, lost only
// the echoes of that moment, and the map counts them.
//
// A hold at the start of a phase maps as the screen does, over a connection
// of its own; a hold after some answers maps over a connection the test
// holds (as a load run does), whose replies it counts to hold the origin
// at that very echo.
TEST_F(PathMapperFrozenOriginTest, AnOriginThatAnswersNothingIsALostRelayAndOneThatAnswersLostItsEchoes) {
    enum class When { echoes, sweep };
    const struct Row {
        const char* name;
        When when;
        int answeredFirst;                   // echoes answered before the hold
        std::optional<Duration> letGoAfter;  // none: held to the end
    } rows[] = {
        {"before the first echo", When::echoes, 0, std::nullopt},
        {"after 14 echoes", When::echoes, 14, std::nullopt},
        {"as the sweep begins", When::sweep, 0, std::nullopt},
        {"for 1 s after 10 echoes", When::echoes, 10, 1s},
    };
    const PathMapTiming timing;
    // Each row in a call of its own, so that a failed assertion ends only its row.
    const auto check = [&](const Row& row) {
        OriginProcess origin(folder / "origin.log");
        ASSERT_TRUE(origin.started()) << "the origin process did not start";

        std::atomic<bool> held = false;
        std::atomic<std::int64_t> heldAtNs = 0;
        const auto hold = [&] {
            if (held.exchange(true)) return;
            EXPECT_TRUE(origin.holdStill()) << "the origin was not held still";
            heldAtNs = nanosecondsOf(UptimeClock::now());
            if (row.letGoAfter) {
                std::this_thread::sleep_for(*row.letGoAfter);
                origin.letGo();
            }
        };
        const auto progress = [&](std::string_view phase) {
            const bool echoes = phase.find("ecos da origem ao destino") != std::string_view::npos;
            const bool sweep = phase.find("pacotes de vários tamanhos") != std::string_view::npos;
            if (row.answeredFirst == 0 && ((row.when == When::echoes && echoes) || (row.when == When::sweep && sweep)))
                hold();
        };

        std::optional<PathMap> map;
        std::optional<ProbeFailure> failure;
        try {
            if (row.answeredFirst == 0) {
                map = PathMapper::mapPeer(originAddress, origin.port(), targetAddress, targetPort, std::nullopt, {},
                                          timing, progress);
            } else {
                auto peer =
                    KVTPControl::openPeer(originAddress, origin.port(), std::nullopt, 4, targetAddress, targetPort);
                peer.control->send(KVTPOutgoing::Hello{KVTP::clientDescription()});
                speedresult::ProbeInfo targetInfo =
                    peer.control->expect(5, "apresentação do destino (welcome)",
                                         [](const KVTPIncoming& m) -> std::optional<speedresult::ProbeInfo> {
                                             if (auto* w = m.get<KVTPIncoming::Welcome>()) return w->probe;
                                             return std::nullopt;
                                         });
                targetInfo.address = targetAddress;
                speedresult::ProbeInfo originInfo = peer.origin;
                if (peer.ready.local)
                    originInfo.interfaces = {PathMapper::originInterface(peer.origin.interfaces, *peer.ready.local)};
                std::atomic<int> answered = 0;
                const auto counting = peer.control->hub().subscribe([&](const KVTPIncoming& m) {
                    if (m.is<KVTPIncoming::PeerEchoReply>()) ++answered;
                });
                std::jthread holder([&](std::stop_token stop) {
                    while (!stop.stop_requested() && answered < row.answeredFirst) std::this_thread::sleep_for(100us);
                    if (!stop.stop_requested()) hold();
                });
                try {
                    map = PathMapper::mapPeer(*peer.control, originInfo, targetInfo, targetPort, {}, timing);
                } catch (...) {
                    holder.request_stop();
                    peer.control->hub().unsubscribe(counting);
                    peer.control->close();
                    throw;
                }
                holder.request_stop();
                peer.control->hub().unsubscribe(counting);
                peer.control->close();
            }
        } catch (const ProbeFailure& f) {
            failure = f;
        }
        const auto ended = UptimeClock::now();
        ASSERT_TRUE(held) << "the origin was never held";
        const double sinceHeld = secondsOf(ended - instantFromNanoseconds(heldAtNs));
        const auto shown = [&] {
            if (!map) return std::string(failure ? failure->what() : "nothing");
            return map->summaryLine() + ", " +
                   (map->toProbe ? std::to_string(map->toProbe->received) + " of " +
                                       std::to_string(map->toProbe->sent) + " echoes"
                                 : std::string("no echo row")) +
                   ", " + ::testing::PrintToString(map->findings);
        };

        if (row.letGoAfter) {
            // Alive again within its time to answer: the echoes of the hold are lost, the rest counted.
            ASSERT_TRUE(map) << shown();
            ASSERT_TRUE(map->toProbe) << shown();
            EXPECT_EQ(map->toProbe->sent, 30);
            EXPECT_LT(map->toProbe->received, 30) << shown();
            EXPECT_GE(map->toProbe->received, 25) << shown();
            EXPECT_TRUE(map->wired) << "the sweep did not run: " << shown();
            EXPECT_FALSE(anyFinding(*map, "a conexão do teste entre Probes caiu")) << shown();
            return;
        }
        if (row.when == When::echoes) {
            // No map from a series the relay cut, neither whole nor in part.
            ASSERT_TRUE(failure) << "a map came back: " << shown();
            EXPECT_EQ(failure->kind(), ProbeFailure::Kind::noResponse);
            EXPECT_EQ(std::string(failure->what()), originSilent);
        } else {
            // The series before the hold stands; the sweep says why it stopped, and blames no path.
            ASSERT_TRUE(map) << shown();
            ASSERT_TRUE(map->toProbe);
            EXPECT_EQ(map->toProbe->received, 30);
            EXPECT_TRUE(anyFinding(*map, "a conexão do teste entre Probes caiu")) << shown();
            EXPECT_FALSE(anyFinding(*map, "perdeu os pacotes")) << shown();
            EXPECT_FALSE(map->wired && map->wired->confident) << shown();
        }
        // The origin had its whole time to answer, and no more than that and
        // the echo it left unanswered (a busy machine's margin aside).
        EXPECT_GE(sinceHeld, timing.originCheckTimeout - 0.05) << shown();
        EXPECT_LT(sinceHeld, timing.peerEchoTimeout + timing.originCheckTimeout + 3) << shown();
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        check(row);
    }
}

// Both probes alive, in a namespace of the test's own, on a path that drops
// every other small echo towards the target, in the series and in the
// sweep: the origin answers "info" after each lost one, so they are the
// path's loss, and the map is whole.
TEST(PathMapperLossyRelay, APathThatLosesEchoesBetweenLiveProbesReadsAsLoss) {
    if (const std::string why = testnet::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    if (testnet::run({"nft", "--version"}) != 0) GTEST_SKIP() << "nft (nftables) is missing";
    testnet::Namespaces spaces;
    const std::string lan = spaces.add("lan");
    TempFolder folder;
    auto logger =
        std::make_shared<ProbeLogger>(folder / "probe.log", 10'000'000, 2, true, std::make_shared<SilentSystemLog>());
    const auto probe = [&](IPv4Address address, bool origin) {
        testnet::InNamespace in(lan);
        ProbeServer::Configuration c;
        c.services = standardServices();
        c.port = 0;
        c.bindAddress = address;
        c.idleTimeout = 30;
        c.version = "9.9.9";
        c.udpBufferBytes = 4 * 1024 * 1024;
        c.reactorThreads = 2;
        if (origin) c.peerOrigin = std::make_shared<NativePeerOrigin>();
        auto server = std::make_unique<ProbeServer>(std::move(c), logger);
        server->start();
        return server;
    };
    auto origin = probe(originAddress, true);
    auto target = probe(targetAddress, false);
    // Echoes of 64 bytes are IP packets of 92; the sweep's next size is 300.
    testnet::Namespaces::nft(lan,
                             "table inet kvlossy {\n chain input {\n  type filter hook input priority 0;\n"
                             "  ip daddr " +
                                 targetAddress.description() + " udp dport " + std::to_string(target->port()) +
                                 " ip length < 200 numgen inc mod 2 == 1 drop\n }\n}\n",
                             (folder / "rules.nft").string());
    PathMapTiming timing;
    timing.echoes = 10;
    timing.sweepRounds = 12;  // the fewest that still estimate, with the small size at half
    const auto started = UptimeClock::now();
    const PathMap map = [&] {
        testnet::InNamespace in(lan);
        return PathMapper::mapPeer(originAddress, origin->port(), targetAddress, target->port(), std::nullopt, {},
                                   timing);
    }();
    const double took = secondsOf(UptimeClock::now() - started);
    ASSERT_TRUE(map.toProbe);
    EXPECT_EQ(map.toProbe->sent, 10);
    EXPECT_EQ(map.toProbe->received, 5);
    // Each lost echo waited its whole 0.6 s: five of the series, six of the sweep.
    EXPECT_GE(took, 11 * timing.peerEchoTimeout);
    ASSERT_TRUE(map.wired) << ::testing::PrintToString(map.findings);
    EXPECT_EQ(map.wired->samples, 12 * 6 - 6);
    EXPECT_FALSE(anyFinding(map, "parou")) << ::testing::PrintToString(map.findings);
    target->stop();
    origin->stop();
}

}  // namespace
}  // namespace kestrava::testing
