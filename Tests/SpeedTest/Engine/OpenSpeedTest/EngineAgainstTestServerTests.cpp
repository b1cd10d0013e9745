// The engine against the in-test HTTP server on 127.0.0.1, for answers a
// real OpenSpeedTest server does not give: odd check answers, failing pings,
// closed connections, a failing download, and a server that drops ICMP
// (inside a namespace of the test's own).
#include "EngineTestSupport.hpp"

#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestProblem.hpp"
#include "SpeedTest/HTTP/NetworkFailure.hpp"
#include "SpeedTest/HTTP/TestServer.hpp"
#include "Support/NetworkNamespace.hpp"
#include "Support/ThreadCapabilities.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using testing::loopback;
using testing::loopbackContext;
using testing::Recorder;
using testing::shortRun;
using testing::TestServer;
using testing::TestStream;
using Kind = OpenSpeedTestProblem::Kind;

std::string answer(const std::string& status, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// Speaks like an OpenSpeedTest server unless told otherwise for one kind of
// request; the knobs are answers written instead of the usual one.
struct FakeServer {
    std::optional<std::string> firstPing;   // the first GET /upload
    std::optional<std::string> laterPings;  // every later GET /upload
    std::optional<std::string> ranged;      // GET /downloading with Range
    std::optional<std::string> download;    // GET /downloading without Range
    std::optional<std::string> post;        // POST /upload
    std::string extraHeaders;               // on every usual answer
    bool closeAfterEachAnswer = false;
    std::atomic<int> pings{0};

    std::unique_ptr<TestServer> server;

    void start() {
        server = std::make_unique<TestServer>([this](TestStream& stream) { serve(stream); });
    }

    void serve(TestStream& stream) {
        static const std::string piece(65536, 'x');
        while (auto head = stream.readHead()) {
            const std::string close = closeAfterEachAnswer ? "Connection: close\r\n" : "";
            const bool hasRange = head->find("\r\nRange: ") != std::string::npos;
            if (head->rfind("GET /upload", 0) == 0) {
                const bool first = pings.fetch_add(1) == 0;
                const auto& special = first ? firstPing : laterPings;
                if (!stream.write(special ? *special : answer("200 OK", "", extraHeaders + close))) return;
            } else if (head->rfind("GET /downloading", 0) == 0 && hasRange) {
                if (!stream.write(ranged ? *ranged : answer("206 Partial Content", piece, extraHeaders + close)))
                    return;
            } else if (head->rfind("GET /downloading", 0) == 0) {
                if (download) {
                    if (!stream.write(*download)) return;
                } else {
                    if (!stream.write("HTTP/1.1 200 OK\r\nContent-Length: 8388608\r\n" + extraHeaders + close + "\r\n"))
                        return;
                    for (int i = 0; i < 128; ++i) {
                        if (!stream.write(piece)) return;
                        std::this_thread::sleep_for(1ms);
                    }
                }
            } else if (head->rfind("POST /upload", 0) == 0) {
                if (!stream.readBody(TestStream::contentLength(*head).value_or(0))) return;
                if (!stream.write(post ? *post : answer("200 OK", "", extraHeaders + close))) return;
            } else if (!stream.write(answer("404 Not Found", ""))) {
                return;
            }
            if (closeAfterEachAnswer) return;
        }
    }

    LANTarget target() const { return LANTarget(loopback, server->port(), false); }
};

SpeedTestResult run(const LANTarget& target, const OpenSpeedTestEngine::Configuration& configuration,
                    Recorder& recorder) {
    OpenSpeedTestEngine engine(loopbackContext(), target, configuration, NetworkRoute{});
    return engine.run(recorder.sink());
}

TEST(EngineAgainstTestServer, CheckAnswersThatAreNotOpenSpeedTest) {
    struct Case {
        const char* name;
        std::function<void(FakeServer&)> setUp;
        Kind kind;
        std::string messageStart;  // "" for the problem kinds with fixed texts
    };
    const Case cases[] = {
        {"400 naming HTTPS in any case",
         [](FakeServer& s) { s.firstPing = answer("400 Bad Request", "<p>Use HttpS on this port</p>"); },
         Kind::httpsRequired, "Ative a opção HTTPS"},
        {"400 without HTTPS", [](FakeServer& s) { s.firstPing = answer("400 Bad Request", "no"); },
         Kind::notOpenSpeedTest, "GET /upload respondeu 400. "},
        {"download check without body", [](FakeServer& s) { s.ranged = answer("200 OK", ""); }, Kind::notOpenSpeedTest,
         "GET /downloading respondeu 200. "},
        {"download check refused", [](FakeServer& s) { s.ranged = answer("403 Forbidden", "x"); },
         Kind::notOpenSpeedTest, "GET /downloading respondeu 403. "},
        {"upload check refused", [](FakeServer& s) { s.post = answer("405 Not Allowed", ""); }, Kind::notOpenSpeedTest,
         "POST /upload respondeu 405. "},
        {"not HTTP at all", [](FakeServer& s) { s.firstPing = "SSH-2.0-OpenSSH_9.2\r\n\r\n"; }, Kind::other, ""},
        {"closed without an answer",
         [](FakeServer& s) {
             s.firstPing = "";
             s.closeAfterEachAnswer = true;
         },
         Kind::other, "O servidor encerrou a conexão."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer fake;
        c.setUp(fake);
        fake.start();
        Recorder recorder;
        try {
            run(fake.target(), shortRun(false), recorder);
            ADD_FAILURE() << "the check passed";
        } catch (const OpenSpeedTestProblem& problem) {
            EXPECT_EQ(problem.kind, c.kind) << problem.what();
            EXPECT_TRUE(problem.message.starts_with(c.messageStart)) << problem.message;
            if (c.kind == Kind::other) {
                EXPECT_EQ(problem.title, "Não foi possível usar 127.0.0.1:" + std::to_string(fake.server->port()));
            }
        }
        EXPECT_TRUE(recorder.all<SpeedTestResult::LANInfo>().empty());
    }
}

// Pings answered outside 2xx give no time; the test still measures both
// directions, and says why it has no ping.
TEST(EngineAgainstTestServer, EveryPingFailingStillMeasuresTheTransfers) {
    FakeServer fake;
    fake.laterPings = answer("503 Service Unavailable", "");
    fake.start();
    Recorder recorder;
    const SpeedTestResult result = run(fake.target(), shortRun(false), recorder);
    EXPECT_FALSE(result.idle.has_value());
    EXPECT_EQ(result.warnings, std::vector<std::string>{"O ping HTTP não respondeu; seguimos com download e upload."});
    EXPECT_TRUE(recorder.warnings().empty());  // kept, not yielded
    EXPECT_TRUE(recorder.all<SpeedTestResult::IdleLatency>().empty());
    int pingProgress = 0;
    for (const auto& p : recorder.all<SpeedProgress>())
        if (p.phase == SpeedPhase::latency) {
            ++pingProgress;
            EXPECT_FALSE(p.latencyMs.has_value());
            EXPECT_EQ(p.latencySamples, 0);
        }
    EXPECT_EQ(pingProgress, 10);  // one per answer, 2xx or not
    ASSERT_TRUE(result.download.has_value());
    ASSERT_TRUE(result.upload.has_value());
    EXPECT_GT(result.download->bytes, 0u);
    EXPECT_GT(result.upload->bytes, 0u);
    EXPECT_EQ(result.download->loadedLatencySamples, 0);
    EXPECT_FALSE(result.download->loadedLatencyMs.has_value());
}

// A server that closes after every answer: the check and the pings go on
// over new connections, and the software name falls back to the first answer.
TEST(EngineAgainstTestServer, ClosedConnectionsAreReplaced) {
    FakeServer fake;
    fake.closeAfterEachAnswer = true;
    fake.firstPing = answer("200 OK", "", "Server: TinyServer/2\r\nConnection: close\r\n");
    fake.start();
    Recorder recorder;
    OpenSpeedTestEngine::Configuration configuration = shortRun(false);
    configuration.connections = 1;
    const SpeedTestResult result = run(fake.target(), configuration, recorder);
    ASSERT_TRUE(result.lan.has_value());
    EXPECT_EQ(result.lan->serverSoftware, std::optional<std::string>("TinyServer/2"));
    ASSERT_TRUE(result.idle.has_value());
    EXPECT_EQ(result.idle->samples, 10);
    EXPECT_TRUE(result.download.has_value());
    EXPECT_TRUE(result.upload.has_value());
    EXPECT_GE(fake.server->connections(), 3 + 10);
}

TEST(EngineAgainstTestServer, ADownloadThatFailsEndsTheRun) {
    FakeServer fake;
    fake.download = answer("500 Internal Server Error", "");
    fake.start();
    Recorder recorder;
    try {
        run(fake.target(), shortRun(false), recorder);
        ADD_FAILURE() << "the run returned";
    } catch (const NetworkFailure& failure) {
        EXPECT_EQ(failure.kind, NetworkFailure::Kind::other);
        EXPECT_STREQ(failure.what(), "O servidor respondeu 500 (erro interno do servidor)");
    }
    EXPECT_TRUE(recorder.all<SpeedEvent::TransferDone>().empty());
    EXPECT_NE(recorder.phases().back(), SpeedPhase::done);
}

// No route override and an interface that is not there: the route's
// warning comes first and stays first, connections leave unbound, and the
// ICMP socket that cannot be tied to the interface leaves no loss figures
// and no ICMP warning.
TEST(EngineAgainstTestServer, AnInterfaceThatCannotBeBoundOnlyWarns) {
    FakeServer fake;
    fake.start();
    NetworkContext context = loopbackContext();
    context.interfaceName = "kvmissing0";
    context.displayName = "Cabo USB";
    context.interfaceIndex = 2'000'000'000;
    Recorder recorder;
    OpenSpeedTestEngine engine(context, fake.target(), shortRun(true));
    const SpeedTestResult result = engine.run(recorder.sink());

    ASSERT_FALSE(result.warnings.empty());
    const std::string& warning = result.warnings.front();
    EXPECT_TRUE(warning.starts_with("Não foi possível prender o teste a Cabo USB (kvmissing0)")) << warning;
    EXPECT_EQ(result.warnings.size(), 1u) << result.warnings.back();
    ASSERT_GE(recorder.events.size(), 3u);
    EXPECT_NE(recorder.events[0].as<SpeedEvent::PhaseChange>(), nullptr);
    EXPECT_NE(recorder.events[1].as<SpeedEvent::Status>(), nullptr);
    ASSERT_NE(recorder.events[2].as<SpeedEvent::Warning>(), nullptr);
    EXPECT_EQ(recorder.events[2].as<SpeedEvent::Warning>()->text, warning);
    EXPECT_EQ(result.interface.bsdName, "kvmissing0");
    EXPECT_FALSE(result.interface.mtu.has_value());
    EXPECT_TRUE(result.packetLoss.empty());
    EXPECT_FALSE(result.networkLatency.has_value());
    EXPECT_TRUE(result.idle.has_value());
    EXPECT_TRUE(result.download.has_value());
    EXPECT_TRUE(result.upload.has_value());
}

// Inside a namespace whose loopback ignores ICMP echo: the server is
// listed as not answering, with the warning, and no ICMP latency.
TEST(EngineAgainstTestServer, AServerThatDropsICMPIsNamed) {
    if (auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    testnet::Namespaces spaces;
    const std::string ns = spaces.add("ost");
    testnet::setSysctl(ns, "net/ipv4/icmp_echo_ignore_all", "1");
    testnet::Namespaces::allowPing(ns);

    testnet::InNamespace in(ns);  // the server's and the engine's sockets and threads
    FakeServer fake;
    fake.start();
    Recorder recorder;
    const SpeedTestResult result = run(fake.target(), shortRun(true), recorder);
    ASSERT_EQ(result.packetLoss.size(), 1u);
    EXPECT_EQ(result.packetLoss[0].address, loopback);
    EXPECT_FALSE(result.packetLoss[0].responded);
    EXPECT_EQ(result.packetLoss[0].received, 0);
    EXPECT_FALSE(result.networkLatency.has_value());
    EXPECT_EQ(result.warnings, std::vector<std::string>{"127.0.0.1 não responde a ping (ICMP bloqueado no firewall?): "
                                                        "a perda de pacotes não foi medida."});
    EXPECT_TRUE(result.download.has_value());
    EXPECT_TRUE(result.upload.has_value());
}

// Where ping sockets are refused and no raw socket may be opened, the result
// says that loss was not measured and why; the transfers are unaffected.
TEST(EngineAgainstTestServer, RefusedICMPSocketsLeaveAWarning) {
    if (auto reason = testnet::unavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    testnet::Namespaces spaces;
    const std::string ns = spaces.add("noicmp");
    testnet::setSysctl(ns, "net/ipv4/ping_group_range", "1 0");

    testnet::InNamespace in(ns);  // the server's and the engine's sockets and threads
    testnet::WithoutCapability noRaw(CAP_NET_RAW);
    FakeServer fake;
    fake.start();
    Recorder recorder;
    const SpeedTestResult result = run(fake.target(), shortRun(true), recorder);
    EXPECT_TRUE(result.packetLoss.empty());
    EXPECT_FALSE(result.networkLatency.has_value());
    const std::string warning =
        "Perda de pacotes não medida: o sistema não permite ping a este usuário (ajuste net.ipv4.ping_group_range) "
        "e o app não pode abrir um socket ICMP bruto.";
    EXPECT_EQ(result.warnings, std::vector<std::string>{warning});
    bool yielded = false;
    for (const auto& e : recorder.events)
        if (auto* w = e.as<SpeedEvent::Warning>()) yielded |= w->text == warning;
    EXPECT_TRUE(yielded);
    EXPECT_TRUE(result.download.has_value());
    EXPECT_TRUE(result.upload.has_value());
}

}  // namespace
}  // namespace kestrava
