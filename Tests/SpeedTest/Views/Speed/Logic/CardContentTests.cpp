#include "DesignSystem/Logic/RateAxis.hpp"
#include "SpeedTest/Views/Speed/Logic/BufferbloatContent.hpp"
#include "SpeedTest/Views/Speed/Logic/ComparisonChip.hpp"
#include "SpeedTest/Views/Speed/Logic/DetailRow.hpp"
#include "SpeedTest/Views/Speed/Logic/HeroCardContent.hpp"
#include "SpeedTest/Views/Speed/Logic/MethodText.hpp"
#include "SpeedTest/Views/Speed/Logic/ResultWarnings.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedFigures.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedMetricTiles.hpp"
#include "SpeedTest/Views/Speed/Logic/ThroughputScale.hpp"

#include "SpeedTest/Views/Speed/SpeedFixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace kestrava::test {
namespace {

namespace fx = testing::speed;
using R = SpeedTestResult;

ThroughputPoint point(double seconds, double mbps, SpeedDirection d = SpeedDirection::download) {
    return {0, seconds, mbps, d};
}

TEST(ThroughputScale, DomainsAndTimeLabels) {
    auto empty = ThroughputScale::make({}, 4);
    EXPECT_EQ(empty.yMax, 100);
    EXPECT_EQ(empty.xLower, 0);
    EXPECT_EQ(empty.xUpper, 10);
    EXPECT_EQ(ThroughputScale::make({}, 14.5).xUpper, 14.5);
    EXPECT_DOUBLE_EQ(ThroughputScale::make({point(1, 200), point(2, 150)}, 0).yMax, 230);
    EXPECT_EQ(ThroughputScale::make({point(1, 0), point(2, 0)}, 0).yMax, 100);
    EXPECT_EQ(ThroughputScale::make({point(3.7, 10)}, 8.2).xLower, 3);
    EXPECT_EQ(ThroughputScale::make({point(3.7, 10)}, 8.2).xUpper, 13);
    EXPECT_EQ(ThroughputScale::make({point(3.7, 10)}, 20).xUpper, 20);
    EXPECT_EQ(ThroughputScale::make({point(-1, 10)}, 0).xLower, 0);
    // A rate that is not finite gives no axis of its own.
    EXPECT_DOUBLE_EQ(ThroughputScale::make({point(1, NAN), point(2, INFINITY), point(3, 100)}, 0).yMax, 115);
    EXPECT_EQ(ThroughputScale::make({point(1, NAN)}, 0).yMax, 100);
    EXPECT_EQ(ThroughputScale::xLabel(12.9), "12 s");
}

TEST(HeroCardContent, FollowsEachState) {
    LiveSpeedState live;
    auto before = HeroCardContent::make(live, false, std::nullopt, "pronto para testar");
    EXPECT_EQ(before.gauge.title, "Download");
    EXPECT_EQ(before.gauge.caption, "pronto para testar");
    EXPECT_EQ(before.chartTitle, "Vazão");
    EXPECT_EQ(before.footer, "O gráfico mostra a vazão de cada segundo durante o teste.");
    EXPECT_FALSE(before.currentStep);

    live.apply(SpeedEvent::phase(SpeedPhase::latency));
    auto latency = HeroCardContent::make(live, true, std::nullopt, "x");
    EXPECT_EQ(latency.gauge.title, "Latência");
    EXPECT_EQ(latency.gauge.caption, "medindo o ping…");
    EXPECT_EQ(latency.currentStep, "latency");
    EXPECT_EQ(latency.footer, " ");
    EXPECT_EQ(latency.chartTitle, "Vazão ao vivo");

    live.apply(SpeedEvent::idleLatency(SpeedTestResult::IdleLatency{1, 1.2, 0.1, 50, std::nullopt}));
    live.apply(SpeedEvent::phase(SpeedPhase::download));
    auto zero = HeroCardContent::make(live, true, std::nullopt, "x");
    EXPECT_EQ(zero.gauge.caption, "0 conexões");
    EXPECT_TRUE(zero.footer.starts_with("0 conexões · ")) << zero.footer;
    EXPECT_TRUE(zero.gauge.running);
    EXPECT_TRUE(zero.completedSteps.count("latency"));

    live.apply(SpeedEvent::phase(SpeedPhase::udp));
    EXPECT_EQ(HeroCardContent::make(live, true, std::nullopt, "x").gauge.caption, "computador → Probe");
    live.udpDirection = SpeedDirection::download;
    auto udp = HeroCardContent::make(live, true, std::nullopt, "x");
    EXPECT_EQ(udp.gauge.caption, "Probe → computador");
    EXPECT_EQ(udp.gauge.title, "UDP ↓");
    live.udpLiveJitterMs = 0.4;
    live.udpLiveLossPercent = 0.25;
    EXPECT_EQ(HeroCardContent::make(live, true, std::nullopt, "x").gauge.caption, "jitter 0,40 ms · perda 0,25%");
    live.originName = "origem-pc";
    live.udpLiveJitterMs.reset();
    live.udpLiveLossPercent.reset();
    EXPECT_EQ(HeroCardContent::make(live, true, std::nullopt, "x").gauge.caption, "destino → origem");

    // A result restored from the history with an empty live state.
    const auto result = fx::internet();
    auto restored = HeroCardContent::make(LiveSpeedState{}, false, result, "x");
    EXPECT_EQ(restored.gauge.mbps, 350.2);
    EXPECT_EQ(restored.gauge.caption, "upload 95,4 Mbps");
    EXPECT_EQ(restored.footer, "Dados usados: 557 MB · duração 24 s");
    auto noDownload = fx::internet();
    noDownload.download.reset();
    noDownload.upload->timeline.reset();
    auto idle = HeroCardContent::make(LiveSpeedState{}, false, noDownload, "sem conexão");
    EXPECT_EQ(idle.gauge.mbps, 0);
    EXPECT_EQ(idle.gauge.caption, "sem conexão");
}

// Once a run has ended without finishing a transfer (stopped or failed), the
// dial, the chart title and the speed tiles agree that nothing was measured
// for it; a finished transfer keeps its figure everywhere.
TEST(HeroCardContent, AfterARunEndsTheDialChartAndTilesAgree) {
    auto progress = [](SpeedPhase phase, double mbps, int connections) {
        SpeedProgress p;
        p.phase = phase;
        p.testElapsed = 3;
        p.mbps = mbps;
        p.windowMbps = mbps;
        p.bytes = 1000;
        p.connections = connections;
        return SpeedEvent::progress(p);
    };
    auto tile = [](const LiveSpeedState& live, SpeedDirection d) {
        SpeedFigures f(live, SpeedTestKind::internet, std::nullopt);
        f.activePhase.reset();  // as the screens do once the model is idle
        const auto t = SpeedMetricTiles::speedTile(f, d);
        return t.value + (t.unit ? " " + *t.unit : "") + "|" + t.footnote;
    };

    LiveSpeedState stopped;
    stopped.apply(SpeedEvent::phase(SpeedPhase::latency));
    stopped.apply(SpeedEvent::idleLatency(R::IdleLatency{12, 13, 1, 50, std::nullopt}));
    stopped.apply(SpeedEvent::phase(SpeedPhase::download));
    stopped.apply(progress(SpeedPhase::download, 255, 4));
    // While it runs the live reading is the figure.
    {
        SpeedFigures f(stopped, SpeedTestKind::internet, std::nullopt);
        EXPECT_EQ(SpeedMetricTiles::speedTile(f, SpeedDirection::download).value, "255");
    }
    const auto hero = HeroCardContent::make(stopped, false, std::nullopt, "pronto para testar");
    EXPECT_EQ(hero.gauge.mbps, 0);
    EXPECT_EQ(hero.gauge.caption, "pronto para testar");
    EXPECT_EQ(tile(stopped, SpeedDirection::download), "—| ");
    EXPECT_EQ(hero.chartTitle, "Vazão no último teste");

    LiveSpeedState failed;
    failed.apply(SpeedEvent::phase(SpeedPhase::download));
    failed.apply(progress(SpeedPhase::download, 0, 1));
    EXPECT_EQ(tile(failed, SpeedDirection::download), "—| ");

    LiveSpeedState finished = stopped;
    R::Transfer moved;
    moved.mbps = 250;
    moved.connections = 4;
    finished.apply(SpeedEvent::transfer(SpeedDirection::download, moved));
    finished.apply(SpeedEvent::phase(SpeedPhase::upload));
    finished.apply(progress(SpeedPhase::upload, 90, 2));
    EXPECT_EQ(tile(finished, SpeedDirection::download), "250 Mbps|4 conexões");
    EXPECT_EQ(tile(finished, SpeedDirection::upload), "—| ");
    const auto after = HeroCardContent::make(finished, false, std::nullopt, "pronto para testar");
    EXPECT_EQ(after.gauge.mbps, 250);
    EXPECT_EQ(after.chartTitle, "Vazão no último teste");
    EXPECT_EQ(HeroCardContent::make(finished, true, std::nullopt, "x").chartTitle, "Vazão ao vivo");
}

// A direction whose phase ended without its transfer has no curve: the
// readings of a failed upload (bytes that only reached the send buffer) would
// otherwise set the axis to Gbps and flatten the measured download.
TEST(HeroCardContent, ADirectionThatWasNotMeasuredDrawsNoCurve) {
    auto reading = [](SpeedPhase phase, double seconds, double mbps) {
        SpeedProgress p;
        p.phase = phase;
        p.testElapsed = seconds;
        p.mbps = p.windowMbps = mbps;
        return SpeedEvent::progress(p);
    };
    auto directions = [](const HeroCardContent& c) {
        std::set<SpeedDirection> out;
        for (const auto& p : c.chartPoints) out.insert(p.direction);
        return out;
    };
    LiveSpeedState live;
    live.apply(SpeedEvent::phase(SpeedPhase::download));
    for (int i = 1; i <= 8; ++i) live.apply(reading(SpeedPhase::download, i, 215 + i));
    R::Transfer download;
    download.mbps = 222;
    live.apply(SpeedEvent::transfer(SpeedDirection::download, download));
    live.apply(SpeedEvent::phase(SpeedPhase::upload));
    live.apply(reading(SpeedPhase::upload, 9, 4'900));
    live.apply(reading(SpeedPhase::upload, 10, 5'100));

    // While the upload runs its readings are what there is to show.
    const auto running = HeroCardContent::make(live, true, std::nullopt, "x");
    EXPECT_EQ(directions(running), (std::set{SpeedDirection::download, SpeedDirection::upload}));

    live.apply(SpeedEvent::warning("Upload não medido: o servidor respondeu 500 (erro interno do servidor)"));
    live.apply(SpeedEvent::phase(SpeedPhase::done));
    for (const bool isRunning : {true, false}) {
        const auto after = HeroCardContent::make(live, isRunning, std::nullopt, "x");
        EXPECT_EQ(directions(after), std::set{SpeedDirection::download}) << isRunning;
        const auto scale = ThroughputScale::make(after.chartPoints, after.elapsed);
        EXPECT_DOUBLE_EQ(scale.yMax, 1.15 * 223) << isRunning;
        EXPECT_EQ(RateAxis::forTop(scale.yMax).unit, "Mbps");
    }
    const auto idle = HeroCardContent::make(live, false, std::nullopt, "x");
    EXPECT_EQ(idle.elapsed, 8) << "the span ends with the last curve shown";

    // A run stopped during its upload keeps the partial curve it showed.
    LiveSpeedState stopped = live;
    stopped.phase = SpeedPhase::upload;
    EXPECT_EQ(directions(HeroCardContent::make(stopped, false, std::nullopt, "x")).size(), 2u);
}

TEST(ResultWarnings, TheNoticesOfARunAndTheCardAgree) {
    const std::string cpu = "A CPU do PC do Probe ficou em 88% em média: o PC do outro lado pode ser o gargalo.";
    const std::string upload = "Upload não medido: O servidor respondeu 503 (serviço indisponível)";
    // During the run the CPU notice speaks for the far PC.
    EXPECT_EQ(ResultWarnings::noticed({upload, cpu, "Latência sem carga não medida: Sem resposta"}),
              (std::vector<std::string>{upload, "Latência sem carga não medida: Sem resposta"}));
    auto r = fx::probeWired(3);
    r.warnings = {upload, cpu};
    r.download->probeCPU = R::CPUUsage{88, 99};
    EXPECT_EQ(ResultWarnings::listed(r),
              std::vector<std::string>{"Upload não medido: o servidor respondeu 503 (serviço indisponível)"});
    r.download->probeCPU = R::CPUUsage{84.9, 99};
    r.upload->probeCPU.reset();
    EXPECT_EQ(ResultWarnings::listed(r).size(), 2u) << "no notice below 85 %: the warning stays";
}

TEST(ComparisonChip, ThreePercentIsTheEdgeOfEqual) {
    auto speed = [](double v) { return std::to_string(v); };
    struct Case {
        double current, previous;
        bool higherIsBetter;
        ComparisonChip::State state;
        std::string symbol, text;
    };
    for (const auto& c : std::vector<Case>{
             {103, 100, true, ComparisonChip::State::good, "arrow.up.right", "X +3%"},
             {97, 100, true, ComparisonChip::State::bad, "arrow.down.right", "X −3%"},
             {102.9, 100, true, ComparisonChip::State::equal, "equal", "X +3%"},
             {8, 10, false, ComparisonChip::State::good, "arrow.down.right", "X −20%"},
             {15, 10, false, ComparisonChip::State::bad, "arrow.up.right", "X +50%"},
         }) {
        const auto chip = ComparisonChip::make("X", c.current, c.previous, c.higherIsBetter, speed);
        ASSERT_TRUE(chip);
        EXPECT_EQ(chip->state, c.state) << c.current;
        EXPECT_EQ(chip->symbol, c.symbol) << c.current;
        EXPECT_EQ(chip->text, c.text);
    }
    EXPECT_FALSE(ComparisonChip::make("X", 1, 0, true, speed));
    EXPECT_FALSE(ComparisonChip::make("X", std::nullopt, 5, true, speed));
    auto previous = fx::internet(9, -3600);
    previous.download->mbps = 340;
    const auto chips = ComparisonChip::chips(fx::internet(), previous);
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0].tooltip, "Download: antes 340 Mbps, agora 350 Mbps");
    EXPECT_EQ(chips[2].text, "Ping +0%");
}

TEST(BufferbloatContent, GradesAndLines) {
    auto none = fx::internetWithoutIdle();
    const auto empty = BufferbloatContent::make(none);
    EXPECT_FALSE(empty.grade);
    EXPECT_EQ(empty.title, "Bufferbloat");
    const auto internet = BufferbloatContent::make(fx::internet());
    EXPECT_EQ(internet.grade, BufferbloatGrade::b);
    EXPECT_EQ(internet.increaseLine, "Aumento médio sob carga: +37 ms");
    EXPECT_EQ(internet.latencyLine, "Médias: sem carga 13 ms · no download 38 ms · no upload 50 ms");
    const auto probe = BufferbloatContent::make(fx::probeWired());
    EXPECT_EQ(probe.title, "Latência sob carga (bufferbloat)");
    EXPECT_EQ(probe.latencyLine,
              "Médias (eco UDP ao Probe): sem carga 0,50 ms · no download 2,1 ms · no upload 3,3 ms");
    EXPECT_TRUE(
        probe.scaleNote.starts_with("A+ < 5 ms · A < 30 ms · B < 60 ms · C < 200 ms · D < 400 ms · F ≥ 400 "
                                    "ms. Fonte: escala do Waveform Bufferbloat Test (https://"));
    auto uploadOnly = fx::internet();
    uploadOnly.download.reset();
    EXPECT_EQ(BufferbloatContent::make(uploadOnly).latencyLine, "Médias: sem carga 13 ms · no upload 50 ms");
    EXPECT_NE(BufferbloatContent::make(uploadOnly).meaningLine.back(), ' ');
}

// Counts a user reads are grouped like every other figure.
TEST(DetailRow, CountsAreGrouped) {
    auto r = fx::internet();
    r.idle->samples = 14467;
    r.packetLoss[0].sent = 14467;
    r.packetLoss[0].received = 14467;
    const auto rows = DetailRow::commonRows(r);
    auto value = [&](const std::string& key) {
        for (const auto& row : rows)
            if (row.key == key) return row.value;
        return std::string("-");
    };
    EXPECT_EQ(value("Amostras de ping"), "14.467");
    EXPECT_NE(value("Perda (ICMP)").find("de 14.467"), std::string::npos) << value("Perda (ICMP)");
    SpeedFigures f(r);
    f.ping.reset();
    f.pingMean.reset();
    f.pingSamples = 14467;
    f.kind = SpeedTestKind::lan;
    EXPECT_EQ(SpeedMetricTiles::pingTile(f, "x").footnote, "14.467 amostras");
}

TEST(DetailRow, InternetLanAndCommonRows) {
    const auto internet = DetailRow::internetRows(fx::internet(), "Fast.com");
    ASSERT_EQ(internet.size(), 5u);
    EXPECT_EQ(internet[0].value, "Operadora Exemplo (AS64500)");
    EXPECT_EQ(internet[1], (DetailRow{"IP público", "203.0.113.9", true, true}));
    EXPECT_EQ(internet[2].value, "Campinas, BR (segundo o Fast.com)");
    EXPECT_EQ(internet[3].value, "São Paulo, ipv4-c003.example");
    EXPECT_EQ(internet[4].value, "São Paulo");
    auto bare = fx::internet();
    bare.internet->isp.reset();
    bare.internet->clientCity.reset();
    bare.internet->clientCountry.reset();
    const auto bareRows = DetailRow::internetRows(bare);
    EXPECT_EQ(bareRows[0].value, "—");
    EXPECT_EQ(bareRows[2].value, "—");
    bare.internet.reset();
    EXPECT_TRUE(DetailRow::internetRows(bare).empty());

    const auto ost = DetailRow::lanRows(fx::openSpeedTest());
    EXPECT_EQ(ost[0], (DetailRow{"Servidor", "https://192.168.0.10:3001", true, true}));
    EXPECT_EQ(ost[1].value, "nginx/1.22.1");
    const auto probe = DetailRow::lanRows(fx::probeWired());
    EXPECT_EQ(probe[0].value, "Kestrava Probe 1.4.0");
    EXPECT_EQ(probe[1].value, "192.168.0.20:47474");
    EXPECT_EQ(probe[2].value, "1500 bytes");

    const auto common = DetailRow::commonRows(fx::probeWired());
    std::vector<std::string> keys;
    for (const auto& r : common) keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Interface", "IP local", "Link", "Dados usados", "Duração", "Conexões",
                                              "Ecos sem carga", "Ecos UDP respondidos", "Data"}));
    EXPECT_EQ(common[3].value, "↓ 1,18 GB   ↑ 1,17 GB");
    EXPECT_EQ(common[7].value, "sem carga 50/50 · download 100/100 · upload 99/100");
    auto nothing = fx::openSpeedTest();
    nothing.download.reset();
    nothing.upload.reset();
    nothing.interface.kind = InterfaceKind::wifi;
    const auto rows = DetailRow::commonRows(nothing);
    EXPECT_EQ(rows[2].key, "Taxa do Wi-Fi");
    EXPECT_EQ(rows[3].value, "↓ 0 bytes   ↑ 0 bytes");
    EXPECT_EQ(rows[5].value, "↓ 0   ↑ 0");
    EXPECT_EQ(rows[6].key, "Amostras de ping");

    // Duplicate replies never make a negative loss; silence is "não responde".
    const std::vector<R::PacketLoss> loss{{IPv4Address(10, 0, 0, 1), R::PacketLoss::Role::gateway, 100, 104, true},
                                          {IPv4Address(10, 0, 0, 2), R::PacketLoss::Role::target, 100, 0, false}};
    EXPECT_EQ(DetailRow::lossText(loss), "Gateway (10.0.0.1): 0,0% de 100 · " + loss[1].label() + ": não responde");
    auto silentEcho = fx::probeWired(20);
    silentEcho.echo = R::NetworkLatency{IPv4Address(192, 168, 0, 20), {}, {}, {}};
    const auto echoRows = DetailRow::commonRows(silentEcho);
    auto row = std::find_if(echoRows.begin(), echoRows.end(), [](auto& r) { return r.key == "Ecos UDP respondidos"; });
    ASSERT_NE(row, echoRows.end());
    EXPECT_EQ(row->value, "");
}

TEST(MethodText, NamesTheEngineSettingsAndThisComputer) {
    const auto probe = MethodText::text(SpeedTestKind::lan, true);
    EXPECT_NE(probe.find("(TCP_INFO; o sistema informa o RTT em microssegundos)"), std::string::npos);
    EXPECT_NE(probe.find("bytes recebidos por este computador"), std::string::npos);
    EXPECT_EQ(probe.find("Mac"), std::string::npos);
    const auto internet =
        MethodText::text(SpeedTestKind::internet, false, {"Exemplo.net", "api.exemplo.net", "9.9.9.9"});
    EXPECT_TRUE(internet.starts_with("Mesmo protocolo do cliente web do Exemplo.net (Netflix)"));
    EXPECT_NE(internet.find("ao gateway e a 9.9.9.9 durante"), std::string::npos);
    EXPECT_TRUE(internet.ends_with("API api.exemplo.net/netflix/speedtest/v2."));
    EXPECT_TRUE(MethodText::text(SpeedTestKind::lan, false).starts_with("Servidor OpenSpeedTest (nginx)"));
}

}  // namespace
}  // namespace kestrava::test
