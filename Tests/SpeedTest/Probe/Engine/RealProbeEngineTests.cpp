// The engine's phases and whole run against the real probe on loopback.
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineTestSupport.hpp"
#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "ProbeServer/Server/ServerFixture.hpp"
#include "SpeedTest/Probe/Origin/NativePeerOrigin.hpp"
#include "SpeedTest/Probe/Planes/UDPPacingPlan.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "Support/PacedStream.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;

namespace {

const IPv4Address loopback(127, 0, 0, 1);

class RealProbeEngineTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        auto c = configuration();
        c.udpBufferBytes = 4 * 1024 * 1024;
        startServer(c);
    }
    // A control connection greeted as the test session greets it.
    KVTPSession greet() {
        control = KVTPControl::open(loopback, port, std::nullopt, 2);
        control->send(KVTPOutgoing::Hello{KVTP::clientDescription()});
        return control->expect(5, "welcome", [](const KVTPIncoming& m) -> std::optional<KVTPSession> {
            if (auto* w = m.get<KVTPIncoming::Welcome>()) return w->session;
            return std::nullopt;
        });
    }
    void TearDown() override {
        if (control) control->close();
        ServerFixture::TearDown();
    }

    std::shared_ptr<KVTPControl> control;
};

// The figure is the bytes after the ramp over the measured seconds, so it
// cannot exceed what all bytes over that time give, and on a steady loopback
// it stays near the plain average.
void expectConsistent(const SpeedTestResult::Transfer& t) {
    EXPECT_GT(t.bytes, 0u);
    EXPECT_EQ(t.connections, 2);
    EXPECT_GT(t.seconds, 1.5);
    EXPECT_GT(t.measuredSeconds, 0.5);
    EXPECT_LE(t.measuredSeconds, t.seconds + 1e-9);
    EXPECT_GT(t.mbps, 0);
    EXPECT_LE(t.mbps * t.measuredSeconds * 1e6 / 8, static_cast<double>(t.bytes) * 1.01);
    const double average = static_cast<double>(t.bytes) * 8 / t.seconds / 1e6;
    EXPECT_NEAR(t.mbps, average, average * 0.5);
    ASSERT_TRUE(t.timeline);
    EXPECT_FALSE(t.timeline->empty());
    EXPECT_LE(t.timeline->size(), 80u);
    ASSERT_TRUE(t.timelineInterval);
    EXPECT_GT(*t.timelineInterval, 0);
    ASSERT_TRUE(t.tcp);
}

}  // namespace

TEST_F(RealProbeEngineTest, TCPDownloadAndUploadCountWhatMoved) {
    const auto session = greet();
    const auto engine = engineFor(port, shortConfiguration(port));
    for (auto direction : {SpeedDirection::download, SpeedDirection::upload}) {
        RecordedEvents recorded;
        const auto transfer =
            engine.tcpPhase(direction, control, session, nullptr, UptimeClock::now(), recorded.sink());
        SCOPED_TRACE(std::string(rawValue(direction)));
        expectConsistent(transfer);
        EXPECT_FALSE(transfer.loadedLatencyMs);
        EXPECT_EQ(transfer.loadedLatencySamples, 0);
        if (direction == SpeedDirection::download) {
            EXPECT_EQ(transfer.tcp->source, SpeedTestResult::Side::probe);
            EXPECT_TRUE(transfer.tcp->sentBytes);
        }
        int progress = 0;
        std::uint64_t lastBytes = 0;
        for (const auto& e : recorded.events()) {
            auto* p = e.as<SpeedProgress>();
            if (!p) continue;
            ++progress;
            EXPECT_EQ(p->connections, 2);
            EXPECT_GE(p->bytes, lastBytes);
            lastBytes = p->bytes;
        }
        EXPECT_GT(progress, 5);
    }
}

TEST_F(RealProbeEngineTest, UDPUploadAndDownloadLoseNothingOnLoopback) {
    const auto session = greet();
    const auto engine = engineFor(port, shortConfiguration(port));
    const ProbeUDPSettings settings{10, 1200, 1};
    const UDPPacingPlan plan{10, 1200, 1};
    const PacedStream stream{plan.intervalNs(), plan.packetCount(), plan.duration};
    RecordedEvents recorded;
    const auto secondsSince = [](UptimeInstant from) { return secondsOf(UptimeClock::now() - from); };

    // Each direction sends the plan, or less only when the sender's lateness
    // moved slots past its hard end; every packet sent is counted once.
    const UptimeInstant upBegan = UptimeClock::now();
    const auto up = engine.udpUpload(settings, control, session, "Linux", recorded.sink());
    expectShortOnlyPastTheHardEnd(up.sent, stream, secondsSince(upBegan));
    EXPECT_EQ(up.direction, SpeedDirection::upload);
    EXPECT_EQ(up.measuredBy, SpeedTestResult::Side::probe);
    EXPECT_EQ(up.received, up.sent);
    EXPECT_EQ(up.lost, 0);
    EXPECT_EQ(up.duplicates, 0);

    const UptimeInstant downBegan = UptimeClock::now();
    const auto down = engine.udpDownload(settings, control, session, "Linux", recorded.sink());
    expectShortOnlyPastTheHardEnd(down.sent, stream, secondsSince(downBegan));
    EXPECT_EQ(down.direction, SpeedDirection::download);
    EXPECT_EQ(down.measuredBy, SpeedTestResult::Side::mac);
    EXPECT_EQ(down.received, down.sent);
    EXPECT_EQ(down.lost, 0);
    EXPECT_EQ(down.duplicates, 0);
    EXPECT_EQ(down.requestedMbps, 10);
    EXPECT_EQ(down.packetSize, 1200);

    bool upSeen = false, downSeen = false;
    for (const auto& e : recorded.events())
        if (auto* p = e.as<UDPLiveProgress>()) {
            if (p->direction == SpeedDirection::upload) {
                upSeen = true;
                EXPECT_FALSE(p->lossPercent);
            } else {
                downSeen = true;
            }
        }
    EXPECT_TRUE(upSeen);
    EXPECT_TRUE(downSeen);
}

TEST_F(RealProbeEngineTest, AFullRunYieldsTheDocumentedEventsAndACompleteResult) {
    // The test runs over loopback, which the inventory leaves out; the record
    // takes the MTU of whichever interface the context names.
    auto context = loopbackContext();
    std::optional<std::int64_t> mtu;
    if (const auto inventory = InterfaceInventory::snapshot(); !inventory.empty()) {
        context.interfaceName = inventory.front().bsdName;
        mtu = inventory.front().mtu;
    }
    const ProbeSpeedEngine engine(context, loopback, std::nullopt, shortConfiguration(port), std::nullopt);
    RecordedEvents recorded;
    const auto result = engine.run(recorded.sink());

    auto outline = recorded.outline();
    // The probe's computer is this one: its CPU may or may not pass the note's mark.
    auto events = recorded.events();
    bool cpuNote = false;
    for (const auto& e : events)
        if (auto* w = e.as<SpeedEvent::Warning>()) {
            EXPECT_EQ(w->text.rfind("A CPU do PC do Probe ficou em ", 0), 0u) << w->text;
            cpuNote = true;
        }
    if (cpuNote) outline.erase(std::find(outline.begin(), outline.end(), "warning"));
    const std::vector<std::string> expected{"phase:connecting",
                                            "status",
                                            "probeInfo",
                                            "lanInfo",
                                            "phase:latency",
                                            "status",
                                            "idleLatency",
                                            "phase:download",
                                            "status",
                                            "live",
                                            "transfer:download",
                                            "phase:upload",
                                            "status",
                                            "live",
                                            "transfer:upload",
                                            "phase:udp",
                                            "status",
                                            "live",
                                            "udpResult",
                                            "status",
                                            "live",
                                            "udpResult",
                                            "phase:done"};
    EXPECT_EQ(outline, expected);

    std::vector<std::string> statuses;
    for (const auto& e : events)
        if (auto* s = e.as<SpeedEvent::Status>()) statuses.push_back(s->text);
    EXPECT_EQ(statuses, (std::vector<std::string>{
                            "Conectando ao Kestrava Probe em 127.0.0.1…", "Medindo a latência por eco UDP…",
                            "Medindo o download (Probe → computador)…", "Medindo o upload (computador → Probe)…",
                            "Teste UDP computador → Probe a 10,0 Mbps…", "Teste UDP Probe → computador a 10,0 Mbps…"}));

    EXPECT_EQ(result.kind(), SpeedTestKind::lan);
    ASSERT_TRUE(result.idle);
    EXPECT_EQ(result.idle->samples, 50);
    EXPECT_EQ(result.idle->server, "127.0.0.1:" + std::to_string(port) + " (eco UDP)");
    ASSERT_TRUE(result.download);
    ASSERT_TRUE(result.upload);
    for (const auto* t : {&*result.download, &*result.upload}) {
        EXPECT_GT(t->bytes, 0u);
        EXPECT_GT(t->loadedLatencySamples, 0);
        EXPECT_TRUE(t->loadedLatencyMs);
    }
    ASSERT_TRUE(result.udpUpload);
    ASSERT_TRUE(result.udpDownload);
    EXPECT_EQ(result.udpUpload->lost, 0);
    EXPECT_EQ(result.udpDownload->lost, 0);
    ASSERT_TRUE(result.lan);
    EXPECT_EQ(result.lan->serverSoftware, "Kestrava Probe 9.9.9");
    EXPECT_EQ(result.lan->port, port);
    ASSERT_TRUE(result.probe);
    EXPECT_EQ(result.probe->version, "9.9.9");
    EXPECT_EQ(result.probe->address, loopback);
    EXPECT_EQ(result.probe->port, port);
    EXPECT_EQ(result.interface.bsdName, context.interfaceName);
    EXPECT_EQ(result.interface.localAddress, loopback);
    EXPECT_EQ(result.interface.mtu, mtu);
    ASSERT_TRUE(result.echo);
    EXPECT_EQ(result.echo->idle.sent, 50);
    EXPECT_GT(result.echo->download.received, 0);
    EXPECT_GT(result.echo->upload.received, 0);
    EXPECT_FALSE(result.origin);
    EXPECT_GT(result.durationSeconds, 6);
    EXPECT_EQ(result.warnings.size(), cpuNote ? 1u : 0u);
}

// Through a second probe acting as origin: the texts name the two ends by
// their roles and the record carries the origin.
TEST_F(RealProbeEngineTest, ARunThroughAnOriginProbeMeasuresFromTheOrigin) {
    auto c = configuration();
    c.peerOrigin = std::make_shared<NativePeerOrigin>();
    ProbeServer origin(std::move(c), logger);
    origin.start();

    const ProbeSpeedEngine engine(loopbackContext(), loopback, std::nullopt, shortConfiguration(port),
                                  ProbeSpeedEngine::Origin{loopback, origin.port(), "Origem"});
    RecordedEvents recorded;
    SpeedTestResult result = [&] {
        try {
            return engine.run(recorded.sink());
        } catch (...) {
            origin.stop();
            throw;
        }
    }();
    origin.stop();

    std::vector<std::string> statuses;
    for (const auto& e : recorded.events())
        if (auto* s = e.as<SpeedEvent::Status>()) statuses.push_back(s->text);
    EXPECT_EQ(statuses, (std::vector<std::string>{
                            "Conectando à origem Origem para medir até 127.0.0.1…", "Medindo a latência por eco UDP…",
                            "Medindo o download (destino → origem)…", "Medindo o upload (origem → destino)…",
                            "Teste UDP origem → destino a 10,0 Mbps…", "Teste UDP destino → origem a 10,0 Mbps…"}));
    ASSERT_TRUE(result.origin);
    ASSERT_TRUE(result.download);
    EXPECT_GT(result.download->bytes, 0u);
    EXPECT_TRUE(result.upload);
    ASSERT_TRUE(result.lan);
    EXPECT_EQ(result.lan->port, port);
    ASSERT_TRUE(result.udpUpload);
    ASSERT_TRUE(result.udpDownload);
    EXPECT_EQ(result.udpUpload->lost, 0);
    EXPECT_EQ(result.udpDownload->measuredBy, SpeedTestResult::Side::origin);
    EXPECT_EQ(result.udpDownload->received, result.udpDownload->sent);
    EXPECT_TRUE(result.idle);
    EXPECT_TRUE(result.echo);
    // Both probes share this computer's CPU: its note may come, nothing else.
    for (const auto& w : result.warnings) EXPECT_EQ(w.rfind("A CPU do PC do Probe ficou em ", 0), 0u) << w;
}

// No idle echo means no UDP: the advice is shown once, the TCP phases run
// without loaded latency and the UDP test is skipped although it is on.
TEST_F(RealProbeEngineTest, WithoutIdleEchoesTheUDPTestIsSkippedAndTheAdviceShown) {
    auto c = shortConfiguration(port);
    c.idleEchoes = 0;
    c.duration = 1;
    RecordedEvents recorded;
    const auto result = engineFor(port, c).run(recorded.sink());
    std::vector<ProbeDiagnosis> diagnoses;
    for (const auto& e : recorded.events())
        if (auto* d = e.as<ProbeDiagnosis>()) diagnoses.push_back(*d);
    ASSERT_EQ(diagnoses.size(), 1u);
    EXPECT_EQ(diagnoses[0].message, "Libere a porta UDP " + std::to_string(port) +
                                        " no firewall desse PC e teste de novo. Sem o UDP, a "
                                        "latência sob carga e o teste UDP não foram medidos.");
    const auto outline = recorded.outline();
    EXPECT_EQ(std::count(outline.begin(), outline.end(), "phase:udp"), 0);
    EXPECT_FALSE(result.idle);
    EXPECT_FALSE(result.echo);
    EXPECT_FALSE(result.udpUpload);
    EXPECT_FALSE(result.udpDownload);
    ASSERT_TRUE(result.download);
    ASSERT_TRUE(result.upload);
    EXPECT_FALSE(result.download->loadedLatencyMs);
    EXPECT_EQ(result.upload->loadedLatencySamples, 0);
    ASSERT_FALSE(result.warnings.empty());
    EXPECT_EQ(result.warnings[0], diagnoses[0].title + ": " + diagnoses[0].message);
}
