// The internet engine end to end against the fake service on 127.0.0.1, on
// the loopback interface. The loss watch echoes 127.0.0.1 only (no router in
// the context, the public address set to loopback).
#include "FakeFastService.hpp"
#include "SpeedTest/Engine/Internet/FastServerDirectory.hpp"
#include "SpeedTest/Engine/Internet/FastSpeedEngine.hpp"
#include "SpeedTest/Engine/Internet/SpeedTestFailure.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <net/if.h>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using testing::FakeFastService;
using Clock = std::chrono::steady_clock;

[[maybe_unused]] const auto& certificates = testing::TestCertificates::shared();

NetworkContext loopback() {
    NetworkContext context;
    context.interfaceName = "lo";
    context.interfaceIndex = ::if_nametoindex("lo");
    context.displayName = "Loopback";
    context.kind = InterfaceKind::other;
    return context;
}

// Phases of a second or two: the stop rule asked after 0.5 s, stable after
// 1 s within a wide band, never past 3 s.
FastSpeedEngine::Configuration shortened() {
    auto c = FastSpeedEngine::Configuration::standard();
    c.stopper = StableDeltaStopper{1, 3, 50, 3};
    c.minDuration = 0.5;
    c.unloadedMinSeconds = 0.5;
    c.unloadedMinSamples = 10;
    c.unloadedMaxSeconds = 3;
    c.loadedProbeInterval = 0.2;
    c.maxPayloadBytes = 2 << 20;
    return c;
}

struct Recorder {
    std::mutex mutex;
    std::vector<SpeedEvent> events;
    std::function<void(const SpeedEvent&)> also;

    SpeedEventSink sink() {
        return SpeedEventSink([this](SpeedEvent event) {
            if (also) also(event);
            std::lock_guard lock(mutex);
            events.push_back(std::move(event));
        });
    }
    template <class Case>
    std::vector<Case> all() {
        std::lock_guard lock(mutex);
        std::vector<Case> found;
        for (const auto& e : events)
            if (const auto* c = e.as<Case>()) found.push_back(*c);
        return found;
    }
};

class FastSpeedEngineTests : public ::testing::Test {
protected:
    void SetUp() override { FastServerDirectory::clearCachedTokens(); }
    void TearDown() override { FastServerDirectory::clearCachedTokens(); }
};

TEST_F(FastSpeedEngineTests, FullRunOverBothServers) {
    FakeFastService service;
    FastSpeedEngine engine(loopback(), shortened(), service.settings());
    Recorder recorder;
    const auto started = Clock::now();
    const SpeedTestResult result = engine.run(recorder.sink());
    EXPECT_LT(Clock::now() - started, 30s);

    EXPECT_EQ(result.kind(), SpeedTestKind::internet);
    EXPECT_EQ(result.interface.bsdName, "lo");
    EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
    ASSERT_TRUE(result.internet);
    EXPECT_TRUE(result.internet->tokenScraped);
    ASSERT_EQ(result.internet->servers.size(), 2u);
    EXPECT_EQ(result.internet->servers[0], (SpeedTestResult::ServerInfo{"localhost", "SÃO PAULO", "BR"}));
    EXPECT_EQ(result.internet->servers[1].host, "127.0.0.1");
    EXPECT_EQ(result.internet->isp, "Provedor Exemplo");
    EXPECT_EQ(result.internet->publicIP, "203.0.113.7");
    EXPECT_EQ(result.internet->clientCity, "Campinas");

    ASSERT_TRUE(result.idle);
    EXPECT_GT(result.idle->samples, 10);
    EXPECT_GT(result.idle->ms, 0);
    ASSERT_TRUE(result.idle->server);
    EXPECT_TRUE(*result.idle->server == "São Paulo · localhost" || *result.idle->server == "Rio de Janeiro · 127.0.0.1")
        << *result.idle->server;

    for (const auto* transfer : {&result.download, &result.upload}) {
        ASSERT_TRUE(*transfer);
        EXPECT_GT((*transfer)->mbps, 0);
        EXPECT_GT((*transfer)->bytes, 0u);
        EXPECT_GE((*transfer)->connections, 1);
        EXPECT_GE((*transfer)->seconds, 1.0);
        EXPECT_LE((*transfer)->seconds, 5.0);  // 3 s and a tick, with room for a loaded machine
        EXPECT_FALSE((*transfer)->tcp);
    }
    EXPECT_GT(result.download->loadedLatencySamples, 0);
    for (const auto& loss : result.packetLoss) {
        EXPECT_EQ(loss.address, IPv4Address(127, 0, 0, 1));
        EXPECT_EQ(loss.role, SpeedTestResult::PacketLoss::Role::internet);
    }

    // Events: the phases in order, the status lines, the service's record and each transfer once.
    std::vector<SpeedPhase> phases;
    for (const auto& p : recorder.all<SpeedEvent::PhaseChange>()) phases.push_back(p.phase);
    EXPECT_EQ(phases, (std::vector<SpeedPhase>{SpeedPhase::connecting, SpeedPhase::latency, SpeedPhase::download,
                                               SpeedPhase::upload, SpeedPhase::done}));
    std::vector<std::string> statuses;
    for (const auto& s : recorder.all<SpeedEvent::Status>()) statuses.push_back(s.text);
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"Preparando a interface lo…", "Buscando servidores no Fast.com…",
                                        "Medindo a latência sem carga…", "Medindo o download…", "Medindo o upload…"}));
    EXPECT_EQ(recorder.all<SpeedTestResult::InternetInfo>(), std::vector{*result.internet});
    EXPECT_EQ(recorder.all<SpeedTestResult::IdleLatency>(), std::vector{*result.idle});
    const auto transfers = recorder.all<SpeedEvent::TransferDone>();
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[1].transfer, *result.upload);

    // Both servers carried ranges; each server's ranges shrink by one per
    // completed request (requests in flight together may share one), the
    // test URL's query kept.
    int downloads[2] = {0, 0}, uploads = 0;
    std::vector<long long> secureSizes;
    for (const auto& r : service.requests()) {
        if (r.target.starts_with("/speedtest/range/0-0")) continue;
        if (!r.target.starts_with("/speedtest/range/0-")) continue;
        if (r.method == "POST") {
            ++uploads;
            continue;
        }
        ++downloads[r.secure ? 0 : 1];
        if (r.secure) {
            EXPECT_TRUE(r.target.ends_with("?c=br&n=1")) << r.target;
            secureSizes.push_back(std::stoll(r.target.substr(19)));
        }
    }
    EXPECT_GT(downloads[0], 0);
    EXPECT_GT(downloads[1], 0);
    EXPECT_GT(uploads, 0);
    ASSERT_FALSE(secureSizes.empty());
    std::sort(secureSizes.rbegin(), secureSizes.rend());
    EXPECT_EQ(secureSizes.front(), 2 << 20);
    EXPECT_GT(secureSizes.back(), (2 << 20) - static_cast<long long>(secureSizes.size()));
    if (secureSizes.size() > 8) {
        EXPECT_LT(secureSizes.back(), 2 << 20);
    }
}

TEST_F(FastSpeedEngineTests, RefusedScrapedTokenRunsOnTheBuiltInOneAndSaysSo) {
    FakeFastService service({.refuseScrapedToken = true, .oneTarget = true});
    auto configuration = shortened();
    configuration.measureLoss = false;
    FastSpeedEngine engine(loopback(), configuration, service.settings());
    EXPECT_TRUE(engine.lossTargets().empty());
    const SpeedTestResult result = engine.run(SpeedEventSink());
    ASSERT_TRUE(result.internet);
    EXPECT_FALSE(result.internet->tokenScraped);
    EXPECT_EQ(service.apiTokens(),
              (std::vector<std::string>{FakeFastService::scrapedToken, FakeFastService::builtInToken}));
    EXPECT_TRUE(result.download && result.upload);
    EXPECT_TRUE(result.packetLoss.empty());
    // One server: every probe and worker went to it.
    EXPECT_EQ(result.internet->servers.size(), 1u);
    for (const auto& r : service.requests()) EXPECT_TRUE(r.secure) << r.target;
}

TEST_F(FastSpeedEngineTests, ServiceFailuresBecomeTheUnavailableText) {
    const std::string tail = " Confira a conexão com a internet por esta interface.";
    const struct {
        FakeFastService::Modes modes;
        std::string text;
    } cases[] = {
        {{.apiRedirects = 4},
         "Não foi possível falar com o Fast.com: Resposta inesperada do Fast.com (redirecionamentos demais)." + tail},
        {{.refuseScrapedToken = true, .refuseBuiltInToken = true},
         "Não foi possível falar com o Fast.com: O Fast.com recusou o token do aplicativo." + tail},
        {{.apiBody = R"({"targets":[{"url":"ftp://x/"}]})"},
         "Não foi possível falar com o Fast.com: O Fast.com não indicou servidores para o teste." + tail},
    };
    for (const auto& c : cases) {
        FastServerDirectory::clearCachedTokens();
        FakeFastService service(c.modes);
        FastSpeedEngine engine(loopback(), shortened(), service.settings());
        Recorder recorder;
        try {
            engine.run(recorder.sink());
            ADD_FAILURE() << c.text;
        } catch (const SpeedTestFailure& failure) {
            EXPECT_EQ(failure.kind, SpeedTestFailure::Kind::fastUnavailable);
            EXPECT_EQ(failure.what(), c.text);
        }
        EXPECT_EQ(service.count("/speedtest/"), 0);  // nothing measured
        EXPECT_TRUE(recorder.all<SpeedTestResult::InternetInfo>().empty());
    }

    // Nothing listening where the service should be: the client's own text.
    const FastServiceSettings gone = FakeFastService().settings();
    try {
        FastSpeedEngine(loopback(), shortened(), gone).run(SpeedEventSink());
        ADD_FAILURE();
    } catch (const SpeedTestFailure& failure) {
        const std::string text = failure.what();
        EXPECT_TRUE(text.starts_with("Não foi possível falar com o Fast.com: localhost:")) << text;
        EXPECT_NE(text.find("recusou a conexão"), std::string::npos) << text;
    }
}

TEST_F(FastSpeedEngineTests, SilentProbesAndFailingUploadsLeaveWarnings) {
    FakeFastService service({.failUploads = true, .failProbes = true});
    NetworkContext context = loopback();
    context.interfaceName = "kvnone0";  // no such interface: connections go unbound, with a warning
    context.displayName = "Rede Sumida";
    auto configuration = shortened();
    configuration.unloadedMaxSeconds = 20;
    // One connection, and phases of 3 s at least: the refused uploads end
    // the upload phase long before its stop rule could.
    configuration.maxConnections = 1;
    configuration.stopper = StableDeltaStopper{3, 5, 50, 3};
    FastSpeedEngine engine(context, configuration, service.settings());
    Recorder recorder;
    const auto started = Clock::now();
    const SpeedTestResult result = engine.run(recorder.sink());
    EXPECT_LT(Clock::now() - started, 60s);

    ASSERT_EQ(result.warnings.size(), 3u);
    EXPECT_TRUE(result.warnings[0].starts_with("Não foi possível prender o teste a Rede Sumida (kvnone0)"))
        << result.warnings[0];
    EXPECT_EQ(result.warnings[1], "Latência sem carga não medida: servidores do Fast.com não respondeu a tempo.");
    EXPECT_TRUE(result.warnings[2].starts_with("Upload não medido: O servidor respondeu 500")) << result.warnings[2];
    std::vector<std::string> warned;
    for (const auto& w : recorder.all<SpeedEvent::Warning>()) warned.push_back(w.text);
    EXPECT_EQ(warned, result.warnings);
    {
        // The route's warning comes before the servers are asked for.
        std::lock_guard lock(recorder.mutex);
        const auto& events = recorder.events;
        const auto warning = std::find_if(events.begin(), events.end(),
                                          [](const SpeedEvent& e) { return e.as<SpeedEvent::Warning>() != nullptr; });
        const auto asking = std::find_if(events.begin(), events.end(), [](const SpeedEvent& e) {
            const auto* status = e.as<SpeedEvent::Status>();
            return status && status->text.starts_with("Buscando servidores");
        });
        EXPECT_LT(warning, asking);
    }
    EXPECT_FALSE(result.idle);
    EXPECT_FALSE(result.upload);
    ASSERT_TRUE(result.download);
    EXPECT_GT(result.download->bytes, 0u);
    EXPECT_EQ(result.download->loadedLatencySamples, 0);
    EXPECT_FALSE(result.download->loadedLatencyMs);

    // The idle phase gave up after 9 s without a sample, not at its 20 s maximum.
    const auto progress = recorder.all<SpeedProgress>();
    double idleEnd = 0;
    for (const auto& p : progress)
        if (p.phase == SpeedPhase::latency) idleEnd = std::max(idleEnd, p.phaseElapsed);
    EXPECT_GT(idleEnd, 9.0);
    EXPECT_LT(idleEnd, 10.0);
}

TEST_F(FastSpeedEngineTests, LossTargetsAreTheRouterAndTheConfiguredAddress) {
    FastServiceSettings service;
    service.lossAddress = IPv4Address(127, 0, 0, 9);
    NetworkContext context = loopback();
    auto configuration = shortened();
    using Role = SpeedTestResult::PacketLoss::Role;

    EXPECT_EQ(FastSpeedEngine(context, configuration, service).lossTargets(),
              (std::vector<LossMonitor::Target>{{IPv4Address(127, 0, 0, 9), Role::internet}}));
    context.gateway = IPv4Address(127, 0, 0, 2);
    EXPECT_EQ(FastSpeedEngine(context, configuration, service).lossTargets(),
              (std::vector<LossMonitor::Target>{{IPv4Address(127, 0, 0, 2), Role::gateway},
                                                {IPv4Address(127, 0, 0, 9), Role::internet}}));
    configuration.measureLoss = false;
    EXPECT_TRUE(FastSpeedEngine(context, configuration, service).lossTargets().empty());
    // Without a setting the public address is the built-in one.
    EXPECT_EQ(FastServiceSettings().lossAddress, LossMonitor::publicAddress);
}

// A stop request in any phase ends the run with a cancellation, promptly
// and without a result.
TEST_F(FastSpeedEngineTests, StopEndsEveryPhasePromptly) {
    for (const SpeedPhase phase :
         {SpeedPhase::connecting, SpeedPhase::latency, SpeedPhase::download, SpeedPhase::upload}) {
        FastServerDirectory::clearCachedTokens();
        FakeFastService service;
        auto configuration = shortened();
        configuration.unloadedMinSeconds = 2;  // every phase lasts a second at least
        FastSpeedEngine engine(loopback(), configuration, service.settings());
        std::stop_source stop;
        std::atomic<bool> seen{false};
        Clock::time_point stoppedAt{};
        Recorder recorder;
        recorder.also = [&](const SpeedEvent& event) {
            const auto* change = event.as<SpeedEvent::PhaseChange>();
            if (change && change->phase == phase && !seen.exchange(true)) stoppedAt = Clock::now();
            // A moment into the phase, with its threads running.
            if (seen && Clock::now() - stoppedAt > 300ms) stop.request_stop();
            if (seen && phase == SpeedPhase::connecting) stop.request_stop();
        };
        EXPECT_THROW(engine.run(recorder.sink(), stop.get_token()), CancellationError) << rawValue(phase);
        ASSERT_TRUE(seen) << rawValue(phase);
        EXPECT_LT(Clock::now() - stoppedAt, 10s) << rawValue(phase);
        EXPECT_TRUE(recorder.all<SpeedEvent::Warning>().empty()) << rawValue(phase);
        const auto phases = recorder.all<SpeedEvent::PhaseChange>();
        ASSERT_FALSE(phases.empty());
        EXPECT_EQ(phases.back().phase, phase);
    }
}

// The stop rule with the values the app uses: a download ends no earlier
// than 7 s into its phase and at the first tick after 30 s at the latest.
// The test is cancelled once the download is in.
TEST_F(FastSpeedEngineTests, RealStopRuleEndsTheDownloadBetweenSevenAndThirtySeconds) {
    FakeFastService service({.oneTarget = true});
    auto configuration = FastSpeedEngine::Configuration::standard();
    configuration.measureLoss = false;
    configuration.maxPayloadBytes = 8 << 20;
    FastSpeedEngine engine(loopback(), configuration, service.settings());
    std::stop_source stop;
    Recorder recorder;
    recorder.also = [&](const SpeedEvent& event) {
        if (event.as<SpeedEvent::TransferDone>()) stop.request_stop();
    };
    const auto started = Clock::now();
    EXPECT_THROW(engine.run(recorder.sink(), stop.get_token()), CancellationError);
    EXPECT_LT(Clock::now() - started, 60s);

    const auto transfers = recorder.all<SpeedEvent::TransferDone>();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].direction, SpeedDirection::download);
    const auto& download = transfers[0].transfer;
    EXPECT_GE(download.seconds, 7.0);
    EXPECT_LE(download.seconds, 30.0 + 2.0);  // one tick, with room for a loaded machine
    EXPECT_GT(download.mbps, 0);
    ASSERT_TRUE(download.timeline);
    EXPECT_LE(download.timeline->size(), 80u);

    // The idle phase ended on its samples after 5 s, well before its 20 s cap.
    double idleEnd = 0;
    for (const auto& p : recorder.all<SpeedProgress>())
        if (p.phase == SpeedPhase::latency) idleEnd = std::max(idleEnd, p.phaseElapsed);
    EXPECT_GT(idleEnd, 5.0);
    EXPECT_LT(idleEnd, 9.0);
    EXPECT_EQ(recorder.all<SpeedTestResult::IdleLatency>().size(), 1u);
}

}  // namespace
}  // namespace kestrava
