// The engine's failure paths against scripted probes on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>

#include "EngineTestSupport.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/UniqueFd.hpp"
#include "SpeedTest/Probe/Control/FakeProbe.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "Support/FreePort.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

const IPv4Address loopback(127, 0, 0, 1);
const std::string sessionHex = "00112233445566778899aabbccddeeff";

json welcome(std::optional<std::string> os = "Linux 6.1") {
    json agent = {{"name", "Falso"}, {"version", "1.4.0"}};
    if (os) agent["os"] = *os;
    return {{"type", "welcome"}, {"protocol", 1}, {"session", sessionHex}, {"agent", agent}};
}

// What a scripted control connection saw.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> types;
    std::optional<Clock::time_point> startedAt, stopAt;
    std::atomic<bool> closed{false};

    void add(const std::string& type) {
        std::lock_guard lock(mutex);
        types.push_back(type);
        if (type == "stop" && !stopAt) stopAt = Clock::now();
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return types;
    }
};

// Greets, answers the first request with what reply gives, then reads until the client closes.
FakeProbe::Script scripted(Seen& seen, std::function<void(ScriptedConnection&, const json&)> reply,
                           std::optional<std::string> os = "Linux 6.1") {
    return [&seen, reply, os](ScriptedConnection& c) {
        auto hello = c.read();
        if (!hello) return;
        seen.add((*hello)["type"]);
        c.send(welcome(os));
        for (;;) {
            auto m = c.read(20000ms);
            if (!m) break;
            const std::string type = (*m)["type"];
            seen.add(type);
            if (type == "tcp" || type == "udp") reply(c, *m);
        }
        seen.closed = true;
    };
}

void readyAndStarted(Seen& seen, ScriptedConnection& c) {
    c.send({{"type", "ready"}});
    c.send({{"type", "started"}});
    std::lock_guard lock(seen.mutex);
    seen.startedAt = Clock::now();
}

ProbeSpeedEngine::Configuration quiet(std::uint16_t port) {
    auto c = shortConfiguration(port);
    c.idleEchoes = 0;  // nothing answers echoes here
    c.duration = 1;
    return c;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    while (Clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

template <class E, class F>
E thrown(F&& body) {
    try {
        body();
    } catch (const E& e) {
        return e;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "another error: " << other.what();
        throw;
    }
    ADD_FAILURE() << "nothing was thrown";
    throw std::logic_error("nothing thrown");
}

// A UDP port on loopback that answers each datagram with what answer gives
// (nothing: no reply), on a thread of its own.
class UDPResponder {
public:
    using Answer = std::function<std::optional<std::string>(std::span<const std::uint8_t>)>;

    explicit UDPResponder(Answer answer) : answer_(std::move(answer)) {
        fd_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in a = loopback.socketAddress(0);
        (void)::bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        timeval tv{0, 50'000};
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        thread_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                std::uint8_t buffer[64];
                sockaddr_in from{};
                socklen_t fromLen = sizeof from;
                const ssize_t n =
                    ::recvfrom(fd_.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
                if (n <= 0) continue;
                const auto reply = answer_(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
                if (reply)
                    ::sendto(fd_.get(), reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
            }
        });
    }
    std::uint16_t port() const { return port_; }

private:
    Answer answer_;
    UniqueFd fd_;
    std::uint16_t port_ = 0;
    std::jthread thread_;
};

}  // namespace

TEST(ScriptedProbeEngine, BusyAnswerToTheTCPRequestEndsBeforeAnyStream) {
    Seen seen;
    FakeProbe probe(scripted(seen, [](ScriptedConnection& c, const json&) {
        c.send({{"type", "busy"}, {"message", " testando com 10.0.0.9 "}});
    }));
    RecordedEvents recorded;
    const auto problem =
        thrown<ProbeProblem>([&] { engineFor(probe.port(), quiet(probe.port())).run(recorded.sink()); });
    EXPECT_EQ(problem.kind(), ProbeProblem::Kind::busy);
    EXPECT_EQ(problem.title(), "O Kestrava Probe em 127.0.0.1:" + std::to_string(probe.port()) + " está ocupado");
    EXPECT_EQ(problem.message(), "testando com 10.0.0.9.");
    EXPECT_TRUE(eventually([&] { return seen.closed.load(); }, 5000ms));
    EXPECT_EQ(probe.accepted(), 1) << "no data stream was opened";
    // Without echoes the UDP advice follows the probe's announced system.
    bool diagnosed = false;
    for (const auto& e : recorded.events())
        if (auto* d = e.as<ProbeDiagnosis>()) {
            diagnosed = true;
            EXPECT_EQ(d->title, "O Probe está rodando, mas o firewall do PC está bloqueando a porta UDP " +
                                    std::to_string(probe.port()))
                << "the advice names the port in use";
        }
    EXPECT_TRUE(diagnosed);
}

// The 3 s after the late-result stop are fixed; the rest is shortened.
TEST(ScriptedProbeEngine, NoResultStopsAfterDurationAndTimeoutThenFailsThreeSecondsLater) {
    Seen seen;
    FakeProbe probe(scripted(seen, [&](ScriptedConnection& c, const json&) { readyAndStarted(seen, c); }));
    auto c = quiet(probe.port());
    c.resultTimeout = 1;
    c.stallTimeout = 60;
    const auto failure = thrown<ProbeFailure>([&] { engineFor(probe.port(), c).run(SpeedEventSink()); });
    const auto endedAt = Clock::now();
    EXPECT_EQ(failure, ProbeFailure::noResponse("resultado do teste TCP"));
    EXPECT_TRUE(eventually([&] { return seen.closed.load(); }, 5000ms));
    std::lock_guard lock(seen.mutex);
    ASSERT_TRUE(seen.startedAt && seen.stopAt);
    const double toStop = std::chrono::duration<double>(*seen.stopAt - *seen.startedAt).count();
    const double toFailure = std::chrono::duration<double>(endedAt - *seen.stopAt).count();
    EXPECT_GT(toStop, 1.9);  // duration 1 s + result time-out 1 s
    EXPECT_LT(toStop, 3.5);
    EXPECT_GT(toFailure, 2.9);
    EXPECT_LT(toFailure, 5.0);
}

TEST(ScriptedProbeEngine, SilentStreamsStallAndTheProbeIsToldToStop) {
    Seen seen;
    FakeProbe probe(scripted(seen, [&](ScriptedConnection& c, const json&) { readyAndStarted(seen, c); }));
    auto c = quiet(probe.port());
    c.stallTimeout = 1;
    c.resultTimeout = 30;
    const auto failure = thrown<ProbeFailure>([&] { engineFor(probe.port(), c).run(SpeedEventSink()); });
    EXPECT_EQ(failure, ProbeFailure::stalled(1));
    EXPECT_TRUE(eventually([&] { return seen.closed.load(); }, 5000ms));
    const auto types = seen.all();
    EXPECT_NE(std::find(types.begin(), types.end(), "stop"), types.end());
}

TEST(ScriptedProbeEngine, UnansweredRegistrationIsUDPBlockedWithTheAdviceForTheAnnouncedSystem) {
    // The port is filled in per probe: the advice names the one in use.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {"Linux 6.1",
         "O Probe está rodando, mas o firewall do PC está bloqueando a porta UDP @: "
         "Libere a porta UDP @ no firewall desse PC e teste de novo."},
        {std::nullopt,
         "O Probe está rodando, mas o firewall do Windows está bloqueando a porta UDP @: No Probe, "
         "use o menu da bandeja → Liberar no Firewall (e deixe a rede do Windows como Privada)."},
    };
    for (const auto& [os, text] : cases) {
        Seen seen;
        FakeProbe probe(scripted(
            seen,
            [](ScriptedConnection& c, const json&) {
                c.send({{"type", "ready"}});
            },
            os));
        auto control = KVTPControl::open(loopback, probe.port(), std::nullopt, 2);
        control->send(KVTPOutgoing::Hello{"test"});
        const auto w = control->expect(5, "welcome", [](const KVTPIncoming& m) -> std::optional<KVTPIncoming::Welcome> {
            if (auto* v = m.get<KVTPIncoming::Welcome>()) return *v;
            return std::nullopt;
        });
        const auto engine = engineFor(probe.port(), quiet(probe.port()));
        const auto started = Clock::now();
        const auto failure = thrown<ProbeFailure>([&] {
            engine.udpDownload(ProbeUDPSettings{10, 1200, 1}, control, w.session, w.probe.os, SpeedEventSink());
        });
        const double waited = std::chrono::duration<double>(Clock::now() - started).count();
        std::string expected = text;
        for (auto at = expected.find('@'); at != std::string::npos; at = expected.find('@'))
            expected.replace(at, 1, std::to_string(probe.port()));
        EXPECT_EQ(failure, ProbeFailure::udpBlocked(expected));
        EXPECT_GT(waited, 2.9);
        EXPECT_LT(waited, 6);
        control->close();
    }
}

// The probe's "udpDone" arrives after the receive deadline has passed but
// before the tick that notices it: the result has arrived and counts.
TEST(ScriptedProbeEngine, AUDPResultThatArrivedCountsOnTheDeadlinesTick) {
    // The probe's UDP side only confirms registrations, as the probe does.
    UDPResponder confirmer([](std::span<const std::uint8_t> datagram) -> std::optional<std::string> {
        if (datagram.size() != 20) return std::nullopt;
        return std::string(datagram.begin(), datagram.end());
    });
    const std::uint16_t udpPort = confirmer.port();
    Seen seen;
    FakeProbe probe(scripted(seen, [&](ScriptedConnection& c, const json&) {
        c.send({{"type", "ready"}, {"udpPort", udpPort}});
        // After the first 4 s tick: the second one, which comes past the
        // deadline (1 s + 6 s after the start), drains it.
        std::this_thread::sleep_for(5500ms);
        c.send({{"type", "udpDone"}, {"sent", 0}});
    }));
    auto control = KVTPControl::open(loopback, probe.port(), std::nullopt, 2);
    control->send(KVTPOutgoing::Hello{"test"});
    const auto w = control->expect(5, "welcome", [](const KVTPIncoming& m) -> std::optional<KVTPIncoming::Welcome> {
        if (auto* v = m.get<KVTPIncoming::Welcome>()) return *v;
        return std::nullopt;
    });
    auto c = quiet(probe.port());
    c.tick = 4s;
    const auto engine = engineFor(probe.port(), c);
    const auto quality =
        engine.udpDownload(ProbeUDPSettings{10, 1200, 1}, control, w.session, w.probe.os, SpeedEventSink());
    EXPECT_EQ(quality.sent, 0);
    EXPECT_EQ(quality.direction, SpeedDirection::download);
    control->close();
}

TEST(ScriptedProbeEngine, NothingListeningIsNotRunning) {
    const std::uint16_t port = freePort();
    ASSERT_NE(port, 0);
    const auto problem = thrown<ProbeProblem>([&] { engineFor(port, quiet(port)).run(SpeedEventSink()); });
    EXPECT_EQ(problem.kind(), ProbeProblem::Kind::notRunning);
    EXPECT_EQ(problem.title(), "Não há Kestrava Probe aberto em 127.0.0.1:" + std::to_string(port));
}

TEST(ScriptedProbeEngine, ClosedTCPPortWhileDiscoveryAnswersIsTCPBlocked) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {"Linux 6.1", "O Probe está rodando, mas o firewall do PC está bloqueando a porta TCP "},
        {"Windows 11", "O Probe está rodando, mas o firewall do Windows está bloqueando a porta TCP "},
    };
    for (const auto& [os, title] : cases) {
        // A discovery responder on a UDP port whose TCP twin is closed.
        std::atomic<int> asked{0};
        std::atomic<std::uint16_t> announced{0};
        UDPResponder responder([&](std::span<const std::uint8_t> datagram) -> std::optional<std::string> {
            if (datagram.size() < 4) return std::nullopt;
            ++asked;
            json announce = {{"name", "Sala"}, {"tcpPort", announced.load()}};
            if (os) announce["os"] = *os;
            return "KVQA" + announce.dump();
        });
        const std::uint16_t port = responder.port();
        announced = port;
        const auto problem = thrown<ProbeProblem>([&] { engineFor(port, quiet(port)).run(SpeedEventSink()); });
        EXPECT_EQ(problem.kind(), ProbeProblem::Kind::tcpBlocked);
        EXPECT_EQ(problem.title(), title + std::to_string(port));
        EXPECT_GE(asked.load(), 1);
    }
}

TEST(ScriptedProbeEngine, ACancelDuringTheSecondLookLeavesAsACancellation) {
    // Nothing listens on the TCP port; its UDP twin takes the discovery
    // question and cancels the test instead of answering.
    std::stop_source stop;
    UDPResponder twin([&](std::span<const std::uint8_t> datagram) -> std::optional<std::string> {
        if (datagram.size() >= 4) stop.request_stop();
        return std::nullopt;
    });
    const std::uint16_t port = twin.port();
    std::exception_ptr error;
    try {
        engineFor(port, quiet(port)).run(SpeedEventSink(), stop.get_token());
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    EXPECT_TRUE(stop.stop_requested()) << "the second look was asked";
    EXPECT_THROW(std::rethrow_exception(error), ProbeCancelled);
}

TEST(ScriptedProbeEngine, CancelDuringTheDownloadStopsTheProbeAndClosesTheControl) {
    Seen seen;
    FakeProbe probe(scripted(seen, [&](ScriptedConnection& c, const json&) { readyAndStarted(seen, c); }));
    auto c = quiet(probe.port());
    c.duration = 30;
    c.stallTimeout = 60;
    RecordedEvents recorded;
    std::stop_source stop;
    std::exception_ptr error;
    std::thread runner([&] {
        try {
            engineFor(probe.port(), c).run(recorded.sink(), stop.get_token());
        } catch (...) {
            error = std::current_exception();
        }
    });
    EXPECT_TRUE(recorded.waitFor([](const SpeedEvent& e) { return e.as<SpeedProgress>() != nullptr; }, 10000ms));
    stop.request_stop();
    runner.join();
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), ProbeCancelled);
    EXPECT_TRUE(eventually([&] { return seen.closed.load(); }, 5000ms));
    const auto types = seen.all();
    const auto tcp = std::find(types.begin(), types.end(), "tcp");
    ASSERT_NE(tcp, types.end());
    ASSERT_GT(types.end() - tcp, 1) << "stop was sent";
    for (auto it = tcp + 1; it != types.end(); ++it) EXPECT_EQ(*it, "stop");
}

TEST(ScriptedProbeEngine, PollingHandsOutQueuedMessagesThenReadsAClosedControlAsClosed) {
    Seen seen;
    FakeProbe probe([&](ScriptedConnection& c) {
        c.send({{"type", "ready"}});
        c.send({{"type", "somethingNew"}});
        c.send({{"type", "started"}});
        c.closedByClient(5000ms);
        seen.closed = true;
    });
    auto control = KVTPControl::open(loopback, probe.port(), std::nullopt, 2);
    std::vector<KVTPIncoming> got;
    ASSERT_TRUE(eventually(
        [&] {
            while (auto m = ProbeSpeedEngine::pollControl(*control)) got.push_back(*m);
            return got.size() >= 2;
        },
        5000ms));
    ASSERT_EQ(got.size(), 2u) << "the unknown kind is skipped";
    EXPECT_TRUE(got[0].is<KVTPIncoming::Ready>());
    EXPECT_TRUE(got[1].is<KVTPIncoming::Started>());
    EXPECT_FALSE(ProbeSpeedEngine::pollControl(*control));
    control->close();
    EXPECT_THROW(ProbeSpeedEngine::pollControl(*control), ProbeFailure);
    try {
        ProbeSpeedEngine::pollControl(*control);
    } catch (const ProbeFailure& failure) {
        EXPECT_EQ(failure, ProbeFailure::closed());
    }
    EXPECT_TRUE(eventually([&] { return seen.closed.load(); }, 5000ms));
}
