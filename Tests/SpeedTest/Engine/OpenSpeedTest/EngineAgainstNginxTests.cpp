// The engine against Debian's nginx set up as an OpenSpeedTest server on
// 127.0.0.1: whole runs over HTTP and HTTPS, and the answers a wrong port or
// a wrong server gives.
#include "EngineTestSupport.hpp"
#include "NginxServer.hpp"

#include "SpeedTest/Engine/Measurement/SpeedEventSink.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestEngine.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestProblem.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace kestrava {
namespace {

using testing::NginxServer;
using Kind = OpenSpeedTestProblem::Kind;
using testing::loopback;
using testing::loopbackContext;
using testing::Recorder;
using testing::shortRun;

class EngineAgainstNginx : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!NginxServer::installed()) return;
        nginx = new NginxServer();
    }
    static void TearDownTestSuite() {
        delete nginx;
        nginx = nullptr;
    }
    void SetUp() override {
        if (!NginxServer::installed()) GTEST_SKIP() << "nginx is not installed (scripts/deps.sh --test installs it)";
        ASSERT_TRUE(nginx->running()) << "nginx did not start:\n" << nginx->errorLog();
    }

    // The unbound route: tests on loopback tie nothing to an interface.
    static SpeedTestResult run(const LANTarget& target, const OpenSpeedTestEngine::Configuration& configuration,
                               Recorder& recorder, std::stop_token stop = {}) {
        OpenSpeedTestEngine engine(loopbackContext(), target, configuration, NetworkRoute{});
        return engine.run(recorder.sink(), stop);
    }

    static OpenSpeedTestProblem problemOf(const LANTarget& target, Recorder& recorder) {
        try {
            run(target, shortRun(false), recorder);
        } catch (const OpenSpeedTestProblem& problem) {
            return problem;
        }
        ADD_FAILURE() << "no problem for " << target.urlText();
        return {Kind::other, "", ""};
    }

    static inline NginxServer* nginx = nullptr;
};

void expectConsistent(const SpeedTestResult::Transfer& t, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_GT(t.bytes, 0u);
    EXPECT_GT(t.mbps, 0);
    EXPECT_EQ(t.connections, 2);
    EXPECT_GE(t.seconds, 2.0);
    EXPECT_LT(t.seconds, 20.0);
    // The figure leaves the ramp out: its bytes are part of the total, and
    // the rate over the whole phase is of the same order.
    EXPECT_GT(t.measuredSeconds, 0.5 * t.seconds);
    EXPECT_LE(t.measuredSeconds, t.seconds);
    EXPECT_LE(t.mbps * 1e6 / 8 * t.measuredSeconds, static_cast<double>(t.bytes) * 1.001 + 1);
    const double overall = static_cast<double>(t.bytes) * 8 / 1e6 / t.seconds;
    EXPECT_GT(overall, t.mbps / 4);
    EXPECT_LT(overall, t.mbps * 4);
    ASSERT_TRUE(t.timeline.has_value());
    EXPECT_FALSE(t.timeline->empty());
    EXPECT_LE(t.timeline->size(), 80u);
    EXPECT_GT(t.loadedLatencySamples, 0);
    EXPECT_TRUE(t.loadedLatencyMs.has_value());
}

struct Scheme {
    bool https;
    bool measureLoss;
};

class WholeRun : public EngineAgainstNginx, public ::testing::WithParamInterface<Scheme> {};

TEST_P(WholeRun, MeasuresLikeAnOpenSpeedTestClient) {
    const Scheme scheme = GetParam();
    const std::uint16_t port = scheme.https ? nginx->tlsPort : nginx->plainPort;
    const LANTarget target(loopback, port, scheme.https);
    Recorder recorder;
    const SpeedTestResult result = run(target, shortRun(scheme.measureLoss), recorder);
    const std::string where = "127.0.0.1:" + std::to_string(port);

    EXPECT_EQ(result.kind(), SpeedTestKind::lan);
    EXPECT_EQ(result.interface.bsdName, "lo");
    EXPECT_EQ(result.interface.localAddress, loopback);
    ASSERT_TRUE(result.lan.has_value());
    EXPECT_EQ(result.lan->host, loopback);
    EXPECT_EQ(result.lan->port, port);
    EXPECT_EQ(result.lan->https, scheme.https);
    ASSERT_TRUE(result.lan->serverSoftware.has_value());
    EXPECT_TRUE(result.lan->serverSoftware->starts_with("nginx")) << *result.lan->serverSoftware;

    ASSERT_TRUE(result.idle.has_value());
    EXPECT_EQ(result.idle->samples, 10);
    EXPECT_GT(result.idle->ms, 0);
    ASSERT_TRUE(result.idle->meanMs.has_value());
    EXPECT_LE(result.idle->ms, *result.idle->meanMs);
    EXPECT_TRUE(result.idle->jitterMs.has_value());
    EXPECT_EQ(result.idle->server, where);

    ASSERT_TRUE(result.download.has_value());
    ASSERT_TRUE(result.upload.has_value());
    expectConsistent(*result.download, "download");
    expectConsistent(*result.upload, "upload");
    EXPECT_GT(result.durationSeconds, result.download->seconds + result.upload->seconds);
    EXPECT_FALSE(result.internet.has_value());
    EXPECT_FALSE(result.probe.has_value());

    if (scheme.measureLoss && !result.packetLoss.empty()) {
        ASSERT_EQ(result.packetLoss.size(), 1u);
        EXPECT_EQ(result.packetLoss[0].address, loopback);
        EXPECT_EQ(result.packetLoss[0].role, SpeedTestResult::PacketLoss::Role::target);
        EXPECT_TRUE(result.packetLoss[0].responded);
        EXPECT_GT(result.packetLoss[0].received, 10);
        ASSERT_TRUE(result.networkLatency.has_value());
        EXPECT_GE(result.networkLatency->idle.received, 10);
        EXPECT_GT(result.networkLatency->download.sent, 0);
        EXPECT_GT(result.networkLatency->upload.sent, 0);
    } else if (!scheme.measureLoss) {
        EXPECT_TRUE(result.packetLoss.empty());
        EXPECT_FALSE(result.networkLatency.has_value());
    }
    EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();

    using P = SpeedPhase;
    EXPECT_EQ(recorder.phases(), (std::vector<P>{P::connecting, P::latency, P::download, P::upload, P::done}));
    EXPECT_EQ(recorder.statuses(),
              (std::vector<std::string>{"Procurando o OpenSpeedTest em " + where + "…", "Medindo ping e jitter…",
                                        "Medindo o download (servidor → computador)…",
                                        "Medindo o upload (computador → servidor)…"}));
    EXPECT_TRUE(recorder.warnings().empty());
    const auto lanInfos = recorder.all<SpeedTestResult::LANInfo>();
    ASSERT_EQ(lanInfos.size(), 1u);
    EXPECT_EQ(lanInfos[0], *result.lan);
    const auto idles = recorder.all<SpeedTestResult::IdleLatency>();
    ASSERT_EQ(idles.size(), 1u);
    EXPECT_EQ(idles[0], *result.idle);

    int pings = 0;
    std::uint64_t lastDownloadBytes = 0;
    for (const auto& p : recorder.all<SpeedProgress>()) {
        if (p.phase == P::latency) {
            ++pings;
            EXPECT_EQ(p.latencySamples, pings);
            EXPECT_EQ(p.connections, 1);
            EXPECT_EQ(p.mbps, 0);
        }
        if (p.phase == P::download) lastDownloadBytes = p.bytes;
    }
    EXPECT_EQ(pings, 10);
    EXPECT_GT(lastDownloadBytes, 0u);
    EXPECT_LE(lastDownloadBytes, result.download->bytes);
    const auto transfers = recorder.all<SpeedEvent::TransferDone>();
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[0].direction, SpeedDirection::download);
    EXPECT_EQ(transfers[0].transfer, *result.download);
    EXPECT_EQ(transfers[1].direction, SpeedDirection::upload);
    EXPECT_EQ(transfers[1].transfer, *result.upload);
}

INSTANTIATE_TEST_SUITE_P(Schemes, WholeRun, ::testing::Values(Scheme{false, true}, Scheme{true, false}),
                         [](const auto& info) { return std::string(info.param.https ? "HTTPS" : "HTTP"); });

// What nginx saw: every request on the OpenSpeedTest paths with a fresh n,
// the client's headers, one ranged check download, the check's 64 KiB
// upload and 30 MiB uploads after it.
TEST_F(EngineAgainstNginx, RequestsAreThoseOfAnOpenSpeedTestClient) {
    Recorder recorder;
    OpenSpeedTestEngine::Configuration configuration = shortRun(false);
    configuration.connections = 1;
    const std::size_t before = nginx->accessLog().size();  // earlier tests of this process
    run(LANTarget(loopback, nginx->plainPort, false), configuration, recorder);

    std::istringstream log(nginx->accessLog().substr(before));
    const std::regex line(
        R"re((GET|POST) (/upload|/downloading)\?n=(0\.[0-9]+|0) HTTP/1\.1 "([^"]*)" "([^"]*)" "([^"]*)")re");
    std::set<std::string> numbers;
    int lines = 0, ranged = 0, checkUploads = 0, uploads = 0, downloads = 0, pings = 0;
    for (std::string entry; std::getline(log, entry);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(entry, m, line)) << entry;
        ++lines;
        numbers.insert(m[3]);
        EXPECT_EQ(m[4], HTTPRequest::userAgent);

        const bool post = m[1] == "POST";
        EXPECT_EQ(post, m[2] == "/upload" && m[1] != "GET") << entry;
        if (m[5] == "bytes=0-65535")
            ++ranged;
        else
            EXPECT_EQ(m[5], "-") << entry;
        if (post && m[6] == "65536")
            ++checkUploads;
        else if (post) {
            EXPECT_EQ(m[6], "31457280") << entry;
            ++uploads;
        } else if (m[2] == "/downloading")
            ++downloads;
        else
            ++pings;
    }
    EXPECT_EQ(ranged, 1);
    EXPECT_EQ(checkUploads, 1);
    EXPECT_GE(uploads, 1);
    EXPECT_GE(downloads, 2);   // the check's and the workers'
    EXPECT_GE(pings, 1 + 10);  // the check's, the pings, the probes'
    EXPECT_GE(static_cast<int>(numbers.size()), lines - 2);
}

TEST_F(EngineAgainstNginx, WrongPortsAndServersGiveTheirProblems) {
    struct Case {
        const char* name;
        LANTarget target;
        Kind kind;
        std::string title;
        std::string messageStart;
    };
    const std::uint16_t nothing = testing::freePort();
    const auto at = [](std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); };
    const Case cases[] = {
        {"nothing listening", LANTarget(loopback, nothing, false), Kind::nothingListening,
         "Nada respondeu em " + at(nothing), "Abra o OpenSpeedTest-Server"},
        {"HTTP on the HTTPS port", LANTarget(loopback, nginx->tlsPort, false), Kind::httpsRequired,
         "A porta " + std::to_string(nginx->tlsPort) + " usa HTTPS", "Ative a opção HTTPS"},
        {"another web server", LANTarget(loopback, nginx->otherPort, false), Kind::notOpenSpeedTest,
         "Há um servidor web em " + at(nginx->otherPort) + ", mas não parece ser o OpenSpeedTest",
         "GET /upload respondeu 404. Confira a porta"},
        {"TLS on the plain port", LANTarget(loopback, nginx->plainPort, true), Kind::tlsFailed,
         "Falha no HTTPS com " + at(nginx->plainPort), "A porta não respondeu em TLS. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        const OpenSpeedTestProblem problem = problemOf(c.target, recorder);
        EXPECT_EQ(problem.kind, c.kind) << problem.what();
        EXPECT_EQ(problem.title, c.title);
        EXPECT_TRUE(problem.message.starts_with(c.messageStart)) << problem.message;
        // Nothing after the search: no server information, no phase.
        EXPECT_EQ(recorder.phases(), std::vector<SpeedPhase>{SpeedPhase::connecting});
        EXPECT_TRUE(recorder.all<SpeedTestResult::LANInfo>().empty());
        if (c.kind == Kind::tlsFailed) {
            EXPECT_TRUE(problem.message.ends_with(
                ". Se essa porta for HTTP (a 3000 é), desative a opção HTTPS; o HTTPS do OpenSpeedTest fica na 3001."))
                << problem.message;
        }
    }
}

TEST_F(EngineAgainstNginx, AFailedUploadLeavesADownloadOnlyResult) {
    Recorder recorder;
    const SpeedTestResult result = run(LANTarget(loopback, nginx->smallUploadPort, false), shortRun(false), recorder);
    ASSERT_TRUE(result.download.has_value());
    EXPECT_GT(result.download->bytes, 0u);
    EXPECT_FALSE(result.upload.has_value());
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_TRUE(result.warnings[0].starts_with("Upload não medido: ")) << result.warnings[0];
    EXPECT_GT(result.warnings[0].size(), std::string("Upload não medido: ").size());
    EXPECT_EQ(recorder.warnings(), result.warnings);
    const auto transfers = recorder.all<SpeedEvent::TransferDone>();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].direction, SpeedDirection::download);
    EXPECT_EQ(recorder.phases().back(), SpeedPhase::done);
}

// A stop at any step ends the run with CancellationError, promptly.
TEST_F(EngineAgainstNginx, AStopEndsTheRunAtAnyStep) {
    for (const SpeedPhase at : {SpeedPhase::latency, SpeedPhase::download, SpeedPhase::upload}) {
        SCOPED_TRACE(rawValue(at));
        std::stop_source stop;
        Recorder recorder;
        std::mutex mutex;
        std::optional<std::chrono::steady_clock::time_point> stoppedAt;
        recorder.also = [&](const SpeedEvent& e) {
            auto phase = e.as<SpeedEvent::PhaseChange>();
            if (!phase || phase->phase != at) return;
            std::lock_guard lock(mutex);
            stoppedAt = std::chrono::steady_clock::now();
            stop.request_stop();
        };
        OpenSpeedTestEngine::Configuration configuration = shortRun(true);
        // Long enough that only the stop can end the phase it lands in.
        configuration.duration = at == SpeedPhase::upload ? 2 : 30;
        EXPECT_THROW(run(LANTarget(loopback, nginx->tlsPort, true), configuration, recorder, stop.get_token()),
                     CancellationError);
        std::lock_guard lock(mutex);
        ASSERT_TRUE(stoppedAt.has_value());
        EXPECT_LT(std::chrono::steady_clock::now() - *stoppedAt, std::chrono::seconds(5));
        EXPECT_NE(recorder.phases().back(), SpeedPhase::done);
    }
}

}  // namespace
}  // namespace kestrava
