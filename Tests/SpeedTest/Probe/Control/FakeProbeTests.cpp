#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "SpeedTest/Probe/Control/FakeProbe.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Control/ProbeInfoQuery.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;
using json = nlohmann::json;
using In = KVTPIncoming;
using O = KVTPOutgoing;

namespace {

const IPv4Address loopback(127, 0, 0, 1);
const std::string session = "0123456789abcdef0123456789ABCDEF";

std::size_t countEntries(const char* folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

template <typename F>
ProbeFailure failureOf(F&& f) {
    try {
        f();
    } catch (const ProbeFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure";
    return ProbeFailure::socket("none");
}

void waitForClose(ScriptedConnection& c) { (void)c.closedByClient(20s); }

}  // namespace

TEST(FakeProbe, TwoLengthBytesThenSilenceEndsTheReaderAfterFiveSeconds) {
    FakeProbe probe([](ScriptedConnection& c) {
        c.writeBytes({0, 0});
        waitForClose(c);
    });
    auto control = KVTPControl::open(loopback, probe.port(), std::nullopt, 2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf([&] { (void)control->next(20, "resposta"); }), ProbeFailure::noResponse("mensagem incompleta"));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 4900ms);
    EXPECT_LT(took, 10s);
    control->close();
    EXPECT_TRUE(probe.openingsWereControl());
}

TEST(FakeProbe, FrameLengthsAtTheLimit) {
    const std::string pad(65'536 - std::string(R"({"type":"started","pad":""})").size(), 'x');
    FakeProbe probe(std::vector<FakeProbe::Script>{[&](ScriptedConnection& c) {
                                                       c.sendText(R"({"type":"started","pad":")" + pad + R"("})");
                                                       c.writeBytes({0, 1, 0, 1});  // 65,537
                                                       waitForClose(c);
                                                   },
                                                   [](ScriptedConnection& c) {
                                                       c.writeBytes({0, 0, 0, 0});
                                                       waitForClose(c);
                                                   }});
    const auto bad = ProbeFailure::protocolViolation("tamanho de mensagem de controle inválido");
    {
        auto control = KVTPControl::open(loopback, probe.port(), std::nullopt, 2);
        EXPECT_EQ(control->next(10, "x"), In(In::Started{}));
        EXPECT_EQ(failureOf([&] { (void)control->next(10, "x"); }), bad);
        control->close();
    }
    auto control = KVTPControl::open(loopback, probe.port(), std::nullopt, 2);
    EXPECT_EQ(failureOf([&] { (void)control->next(10, "x"); }), bad);
    control->close();
}

TEST(FakeProbe, BadFramesEndTheReaderWithTheDecodersFailure) {
    FakeProbe probe([](ScriptedConnection& c) {
        c.sendText(R"({"type":"udpDone","sent":1.5})");
        waitForClose(c);
    });
    auto control = KVTPControl::open(loopback, probe.port(), std::nullopt, 2);
    EXPECT_EQ(failureOf([&] { (void)control->next(10, "x"); }),
              ProbeFailure::protocolViolation("mensagem \"udpDone\" com campos inválidos"));
    // The failure is final.
    EXPECT_EQ(failureOf([&] { (void)control->next(0.1, "x"); }),
              ProbeFailure::protocolViolation("mensagem \"udpDone\" com campos inválidos"));
    control->close();
}

TEST(FakeProbe, UnknownMessagesAreSkippedUntilTheDeadline) {
    FakeProbe probe([](ScriptedConnection& c) {
        for (int i = 0; i < 20; ++i) {
            c.sendText(R"({"type":"mystery"})");
            std::this_thread::sleep_for(25ms);
        }
        waitForClose(c);
    });
    auto control = KVTPControl::open(loopback, probe.port(), std::nullopt, 2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf([&] { (void)control->next(0.3, "resposta do teste"); }),
              ProbeFailure::noResponse("resposta do teste"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 290ms);
    control->close();
}

TEST(FakeProbe, AFloodWhileNothingReadsEndsAsAProtocolViolationWithinTheBound) {
    const std::string pad(60'000, 'x');
    const struct {
        std::string frame;
        int count;
    } floods[] = {
        {R"({"type":"progress","t":1.5,"rxBytes":1000,"cpu":3})", 20'000},  // past the count
        {R"({"type":"progress","pad":")" + pad + R"("})", 90},              // past the bytes
    };
    for (const auto& flood : floods) {
        FakeProbe probe([&](ScriptedConnection& c) {
            for (int i = 0; i < flood.count && c.sendText(flood.frame); ++i) {}
            waitForClose(c);
        });
        auto control = KVTPControl::open(loopback, probe.port(), std::nullopt, 2);
        // Nothing is taken until the reader has given up.
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!control->readerEnded() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(control->readerEnded());
        int taken = 0;
        const auto failure = failureOf([&] {
            for (;;) {
                (void)control->next(10, "x");
                ++taken;
            }
        });
        EXPECT_EQ(failure, ProbeFailure::protocolViolation("mensagens de controle demais sem que este app as lesse"));
        EXPECT_EQ(std::string(failure.what()),
                  "Resposta inesperada do Kestrava Probe: mensagens de controle demais "
                  "sem que este app as lesse.");
        EXPECT_GT(taken, 0) << "what arrived before the bound is still handed out";
        EXPECT_LE(taken, 4096);
        EXPECT_LE(static_cast<std::size_t>(taken) * (flood.frame.size() + 4), 4u * 1024 * 1024 + 65'540);
        control->close();
    }
}

TEST(FakeProbe, ABusyBeforeTheCloseComesOutFirst) {
    FakeProbe probe([](ScriptedConnection& c) {
        auto hello = c.read();
        if (hello && (*hello)["type"] == "hello" && (*hello)["protocol"] == 1)
            c.send({{"type", "busy"}, {"message", "já em teste"}});
    });
    auto control = KVTPControl::open(loopback, probe.port(), std::nullopt, 2);
    control->send(O::Hello{KVTP::clientDescription()});
    const auto failure = failureOf([&] {
        (void)control->expect(5, "apresentação do Probe", [](const In& m) -> std::optional<int> {
            return m.is<In::Welcome>() ? std::optional<int>(1) : std::nullopt;
        });
    });
    EXPECT_EQ(failure, ProbeFailure::busy("já em teste"));
    EXPECT_EQ(failureOf([&] { (void)control->next(5, "x"); }), ProbeFailure::closed());
    control->close();
}

TEST(FakeProbe, AProbeThatClosesBeforeAnyReplyReadsAsARefusalNotAsACutTest) {
    // Closed at once, as a probe whose table of waiting connections is full.
    FakeProbe probe([](ScriptedConnection&) {});
    auto control = KVTPControl::open(loopback, probe.port(), std::nullopt, 2);
    control->send(O::Hello{KVTP::clientDescription()});
    const auto failure = failureOf([&] {
        (void)control->expect(5, "apresentação do Probe", [](const In& m) -> std::optional<int> {
            return m.is<In::Welcome>() ? std::optional<int>(1) : std::nullopt;
        });
    });
    EXPECT_EQ(failure, ProbeFailure::socket("O Kestrava Probe recusou a conexão antes de responder: está com conexões "
                                            "demais no momento. Tente de novo em instantes."));
    control->close();
}

TEST(KVTPControl, ErrorAndBusyMessagesBecomeTheirFailures) {
    const struct {
        In message;
        std::optional<ProbeFailure> failure;
    } cases[] = {
        {In::Error{std::nullopt, "m"}, ProbeFailure::probeError(std::nullopt, "m")},
        {In::Error{"protocol", "velho"}, ProbeFailure::incompatible("velho")},
        {In::Error{"limits", std::nullopt}, ProbeFailure::limits(std::nullopt)},
        {In::Error{"busy", "outro"}, ProbeFailure::busy("outro")},
        {In::Error{"invalid", "x"}, ProbeFailure::probeError("invalid", "x")},
        {In::Busy{std::nullopt}, ProbeFailure::busy(std::nullopt)},
        {In::Started{}, std::nullopt},
    };
    for (const auto& c : cases) {
        try {
            KVTPControl::throwIfFailure(c.message);
            EXPECT_FALSE(c.failure);
        } catch (const ProbeFailure& f) {
            ASSERT_TRUE(c.failure);
            EXPECT_EQ(f, *c.failure);
        }
    }
}

// An origin that answers the relay by the rules, recording what it receives.
struct FakeOrigin {
    std::mutex mutex;
    std::vector<json> received;  // all but keepalives
    int keepalives = 0;
    bool peerFeature = true;

    void record(const json& m) {
        std::lock_guard lock(mutex);
        if (m["type"] == "keepalive")
            ++keepalives;
        else
            received.push_back(m);
    }
    std::vector<json> frames() {
        std::lock_guard lock(mutex);
        return received;
    }
    int keepaliveCount() {
        std::lock_guard lock(mutex);
        return keepalives;
    }

    void operator()(ScriptedConnection& c) {
        while (auto m = c.read(20s)) {
            record(*m);
            const std::string type = (*m)["type"];
            if (type == "hello") {
                json agent = {{"name", "Origem"}};
                if (peerFeature) agent["features"] = {"load", "peer"}, agent["version"] = "1.3.0";
                c.send({{"type", "welcome"}, {"protocol", 1}, {"session", session}, {"agent", agent}});
            } else if (type == "peerOpen") {
                c.send({{"type", "peerReady"}, {"cpuCount", 4}, {"local", {{"name", "eth0"}}}});
            } else if (type == "peerLoadSnapshot") {
                c.send({{"type", "peerLoadSnapshot"}, {"engine", (*m)["engine"]}, {"snapshot", json::object()}});
                c.send({{"type", "peerMessage"},
                        {"message", {{"type", "error"}, {"code", "limits"}, {"message", "fora"}}}});
            } else if (type == "peerLoadStop") {
                c.send({{"type", "error"}, {"code", "peer"}, {"message", "falhou"}});
                std::this_thread::sleep_for(100ms);
                c.send({{"type", "error"}, {"code", "peer"}, {"message", "solto"}});
            } else if (type == "peerUdpFinish") {
                std::this_thread::sleep_for(200ms);
                c.send({{"type", "peerClosed"}});
            }
        }
    }
};

TEST(FakeProbe, TheRelayThroughAnOrigin) {
    auto origin = std::make_shared<FakeOrigin>();
    FakeProbe probe([origin](ScriptedConnection& c) { (*origin)(c); });

    auto peer = KVTPControl::openPeer(loopback, probe.port(), std::nullopt, 2, IPv4Address(10, 9, 8, 7), 47474);
    auto& control = *peer.control;
    EXPECT_EQ(peer.origin.name, "Origem");
    EXPECT_EQ(peer.ready.cpuCount, 4);
    EXPECT_TRUE(control.isRelaying());

    control.send(O::Stop{});         // wrapped
    control.send(O::PeerTcpStop{});  // the origin's own: not wrapped

    // A peer reply reaches the hub; the relayed error after it reaches the mailbox.
    const In snap = control.hub().request(
        5, "instantâneo", [&] { control.send(O::PeerLoadSnapshot{1}); },
        [](const In& m) { return m.is<In::PeerLoadSnapshot>(); });
    EXPECT_EQ(snap, (In(In::PeerLoadSnapshot{1, {}, std::nullopt})));
    EXPECT_EQ(
        failureOf([&] { (void)control.expect(5, "x", [](const In&) -> std::optional<int> { return std::nullopt; }); }),
        ProbeFailure::limits("fora"));

    // The origin's own "peer" error fails the oldest request; with none pending it is a message.
    EXPECT_EQ(failureOf([&] {
                  (void)control.hub().request(
                      5, "parada", [&] { control.send(O::PeerLoadStop{2}); },
                      [](const In& m) { return m.is<In::PeerLoadStopped>(); });
              }),
              ProbeFailure::probeError("peer", "falhou"));
    EXPECT_EQ(control.next(5, "x"), (In(In::Error{"peer", "solto"})));

    std::this_thread::sleep_for(1200ms);  // room for a second keepalive
    EXPECT_GE(origin->keepaliveCount(), 2);

    // peerClosed: the pending request and the mailbox end with closed, later requests at once.
    EXPECT_EQ(failureOf([&] {
                  (void)control.hub().request(
                      5, "resumo", [&] { control.send(O::PeerUdpFinish{}); },
                      [](const In& m) { return m.is<PeerUDPSummary>(); });
              }),
              ProbeFailure::closed());
    EXPECT_EQ(failureOf([&] { (void)control.next(5, "x"); }), ProbeFailure::closed());
    bool sent = false;
    EXPECT_THROW((void)control.hub().request(
                     5, "x", [&] { sent = true; }, [](const In&) { return true; }),
                 ProbeFailure);
    EXPECT_FALSE(sent);

    control.close();
    for (int i = 0; i < 200 && (origin->frames().empty() || origin->frames().back()["type"] != "peerClose"); ++i)
        std::this_thread::sleep_for(10ms);
    const auto frames = origin->frames();
    std::vector<std::string> types;
    for (const auto& f : frames) types.push_back(f["type"]);
    EXPECT_EQ(types, (std::vector<std::string>{"hello", "peerOpen", "peerSend", "peerTcpStop", "peerLoadSnapshot",
                                               "peerLoadStop", "peerUdpFinish", "peerClose"}));
    EXPECT_EQ(frames[1], (json{{"type", "peerOpen"}, {"host", "10.9.8.7"}, {"port", 47474}}));
    EXPECT_EQ(frames[2], (json{{"type", "peerSend"}, {"message", {{"type", "stop"}}}}));
}

TEST(FakeProbe, AnOriginWithoutThePeerFeatureIsRefused) {
    auto origin = std::make_shared<FakeOrigin>();
    origin->peerFeature = false;
    FakeProbe probe([origin](ScriptedConnection& c) { (*origin)(c); });
    EXPECT_EQ(failureOf([&] {
                  (void)KVTPControl::openPeer(loopback, probe.port(), std::nullopt, 2, IPv4Address(10, 0, 0, 2), 47474);
              }),
              ProbeFailure::probeError("peer",
                                       "O Probe de origem (versão antiga) não faz teste entre Probes: atualize-o "
                                       "para a 1.3.0."));
    EXPECT_EQ(origin->frames().size(), 1u);  // hello only: no peerOpen
}

TEST(FakeProbe, CloseJoinsItsThreadsAndReleasesItsDescriptor) {
    FakeProbe probe([](ScriptedConnection& c) { waitForClose(c); });
    const std::size_t fds = countEntries("/proc/self/fd");
    const std::size_t threads = countEntries("/proc/self/task");
    for (int i = 0; i < 3; ++i) {
        auto control = KVTPControl::open(loopback, probe.port(), std::nullopt, 2);
        control->close();
        control->close();
    }
    { auto dropped = KVTPControl::open(loopback, probe.port(), std::nullopt, 2); }
    // The client's side is released on close; the fake probe's own side of each
    // connection ends when its handler sees the close, a moment later.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((countEntries("/proc/self/fd") != fds || countEntries("/proc/self/task") != threads) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(countEntries("/proc/self/fd"), fds);
    EXPECT_EQ(countEntries("/proc/self/task"), threads);
}

TEST(ProbeInfoQuery, FallsBackToHelloAndPinsTheAskedAddress) {
    FakeProbe probe(std::vector<FakeProbe::Script>{
        [](ScriptedConnection& c) {
            if (auto m = c.read(); m && (*m)["type"] == "info")
                c.send({{"type", "error"}, {"code", "protocol"}, {"message", "velho"}});
            waitForClose(c);
        },
        [](ScriptedConnection& c) {
            if (auto m = c.read(); m && (*m)["type"] == "hello")
                c.send({{"type", "welcome"},
                        {"session", session},
                        {"agent", {{"name", "Antigo"}, {"address", "10.1.1.1"}, {"port", 1}}}});
            waitForClose(c);
        }});
    const auto result = ProbeInfoQuery::fetchInfo(loopback, probe.port(), std::nullopt, 2);
    EXPECT_EQ(result.probe.name, "Antigo");
    EXPECT_EQ(result.probe.address, loopback);
    EXPECT_EQ(result.probe.port, probe.port());
    EXPECT_EQ(result.busy, false);
    EXPECT_EQ(probe.accepted(), 2);
}

TEST(ProbeInfoQuery, ABusyReplyIsNotRetried) {
    FakeProbe probe([](ScriptedConnection& c) {
        if (auto m = c.read(); m && (*m)["type"] == "info")
            c.send({{"type", "error"}, {"code", "busy"}, {"message", "agora não"}});
        waitForClose(c);
    });
    EXPECT_EQ(failureOf([&] { (void)ProbeInfoQuery::fetchInfo(loopback, probe.port(), std::nullopt, 2); }),
              ProbeFailure::busy("agora não"));
    EXPECT_EQ(probe.accepted(), 1);
}

TEST(ProbeInfoQuery, NoWelcomeInTheFallbackNamesWhatWasAwaited) {
    FakeProbe probe([](ScriptedConnection& c) { waitForClose(c); });
    EXPECT_EQ(failureOf([&] { (void)ProbeInfoQuery::fetchInfo(loopback, probe.port(), std::nullopt, 0.2); }),
              ProbeFailure::noResponse("apresentação do Probe"));
    EXPECT_EQ(probe.accepted(), 2);
}

TEST(FakeProbe, AHandlerMayDropTheLastHolderOnTheReaderThread) {
    // The hub keeps nothing for later: the probe speaks once the handler is there.
    std::promise<void> subscribed;
    FakeProbe probe([ready = subscribed.get_future().share()](ScriptedConnection& c) {
        if (ready.wait_for(10s) != std::future_status::ready) return;
        c.send({{"type", "peerTcpOpen"}});
        waitForClose(c);
    });
    const std::size_t threads = countEntries("/proc/self/task");
    auto control = KVTPControl::open(loopback, probe.port(), std::nullopt, 2);
    auto holder = std::make_shared<std::shared_ptr<KVTPControl>>(control);
    auto dropped = std::make_shared<std::promise<void>>();
    control->hub().subscribe([holder, dropped](const In&) {
        holder->reset();
        dropped->set_value();
    });
    control.reset();
    subscribed.set_value();
    ASSERT_EQ(dropped->get_future().wait_for(5s), std::future_status::ready);
    for (int i = 0; i < 500 && countEntries("/proc/self/task") != threads; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(countEntries("/proc/self/task"), threads);
}

// The shape of a load run's end: the echo monitor's send loop still inside
// sendRaw on the control connection while another thread closes it.
TEST(FakeProbe, ACloseRacingASendLoopWaitsForItAndLeavesTheNumberAlone) {
    FakeProbe probe([](ScriptedConnection& c) {
        while (c.read(10s)) {}
    });
    for (int round = 0; round < 5; ++round) {
        auto control = KVTPControl::open(loopback, probe.port(), std::nullopt, 2);
        const int number = control->socket()->fd();
        std::atomic<bool> started{false}, ended{false};
        std::atomic<std::size_t> sent{0};
        std::thread sender([&] {
            while (!ended) {
                started = true;
                try {
                    control->sendRaw(O::PeerEcho{static_cast<std::uint32_t>(sent.load()), 16});
                    ++sent;
                } catch (const ProbeFailure&) {
                    ended = true;
                }
            }
        });
        while (!started) std::this_thread::yield();
        std::this_thread::sleep_for(2ms);
        control->close();

        // The number may go to the next socket at once: a send that still
        // comes must fail, not write there.
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends), 0);
        UniqueFd a(ends[0]), b(ends[1]);
        EXPECT_THROW(control->sendRaw(O::Keepalive{}), ProbeFailure);
        ended = true;
        sender.join();
        EXPECT_GT(sent.load(), 0u);
        for (int end : {ends[0], ends[1]}) {
            if (end != number) continue;
            const int other = end == ends[0] ? ends[1] : ends[0];
            pollfd p{other, POLLIN, 0};
            EXPECT_EQ(::poll(&p, 1, 20), 0) << "a frame went to the socket that got the closed number";
        }
    }
}
