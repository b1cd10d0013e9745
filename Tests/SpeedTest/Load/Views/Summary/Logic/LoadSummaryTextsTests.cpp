#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Views/Summary/Logic/LoadSummaryTexts.hpp"

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using Texts = LoadSummaryTexts;
using Ink = Texts::Highlight::Ink;

std::optional<std::string> row(const LoadRunSummary& run, const std::string& label) {
    for (const auto& r : Texts::rows(run, LoadAnalysis::analyze(run)))
        if (r.label == label) return r.value;
    return std::nullopt;
}

LoadRunSummary run() {
    LoadRunSummary r;
    r.probe.name = "Sala 2";
    r.date = std::chrono::sys_days{std::chrono::year{2026} / 3 / 10} + 21h + 52min;
    r.duration = 125;
    r.attempts = 12000;
    r.accepted = 11990;
    r.peakActive = 1200;
    r.bytesReceived = 2'500'000;
    r.bytesSent = 1'200'000;
    return r;
}

TEST(LoadSummaryTexts, TitleAndDateFollowWhereTheRunCameFrom) {
    const auto r = run();
    EXPECT_EQ(Texts::title(true), "Último Bombardeio");
    EXPECT_EQ(Texts::title(false), "Resultado");
    EXPECT_EQ(Texts::date(r, true, r.date + 5min), "há 5 min");
    EXPECT_EQ(Texts::date(r, false, r.date + 5min), Fmt::dateTime(r.date));
}

TEST(LoadSummaryTexts, StressContextChangesTheRingWordAndTheGradeLine) {
    LoadAnalysis a;
    a.grade = LoadAnalysis::Grade::good;
    EXPECT_EQ(Texts::ringLabel(a), "estabilidade");
    EXPECT_EQ(Texts::gradeLine(a), "Estabilidade boa");
    a.stressContext = "Rede cheia.";
    a.grade = LoadAnalysis::Grade::critical;
    EXPECT_EQ(Texts::ringLabel(a), "no limite");
    EXPECT_EQ(Texts::gradeLine(a), "Estabilidade no limite: crítica");
}

TEST(LoadSummaryTexts, HighlightsOfEachCase) {
    auto r = run();
    LoadAnalysis a;
    // No path, no stable level: a dash, no unit beside it, still excellent.
    auto h = Texts::highlights(r, a);
    EXPECT_EQ(h[0], (Texts::Highlight{"Sustentado", "—", std::nullopt, Ink::excellent, "checkmark.seal.fill"}));
    EXPECT_EQ(h[1], (Texts::Highlight{"Ruptura", "não houve", std::nullopt, Ink::excellent,
                                      "bolt.trianglebadge.exclamationmark.fill"}));
    EXPECT_EQ(h[2], (Texts::Highlight{"Pico de abertas", "1.200", "conexões", Ink::download,
                                      "point.3.connected.trianglepath.dotted"}));
    // A path without a loss-free step: no unit, critical.
    a.path = LoadPath{};
    a.breakingPoint = LoadBreakingPoint{75, 1500, "recusas"};
    h = Texts::highlights(r, a);
    EXPECT_EQ(h[0], (Texts::Highlight{"Sem perda até", "—", std::nullopt, Ink::critical, "checkmark.seal.fill"}));
    EXPECT_EQ(h[1].value, "1.500");
    EXPECT_EQ(h[1].ink, Ink::critical);
    EXPECT_EQ(Texts::breakingNote(a), "Em 1:15: recusas.");
    a.path->clearUpTo = 1000;
    EXPECT_EQ(Texts::highlights(r, a)[0].value, "1.000");
    // A churn run counts per second.
    r.settings.mode = LoadModeChoice::churn;
    h = Texts::highlights(r, a);
    EXPECT_EQ(h[0].unit, "conexões/s");
    EXPECT_EQ(h[2].title, "Maior ritmo");
    EXPECT_EQ(h[2].unit, "conexões/s");
    EXPECT_FALSE(Texts::breakingNote(LoadAnalysis{}));
}

// A breach the ramp stopped or went back on is never "não houve"; a run
// stopped during calibration names no grade and no level.
TEST(LoadSummaryTexts, ActedOnBreachAndCalibrationStop) {
    auto r = run();
    r.breakingPoint = LoadBreakingPoint{22, 3000, "falhas ao abrir 68,0%"};
    LoadAnalysis a;
    a.grade = LoadAnalysis::Grade::good;
    for (auto action : {LoadStopAction::stop, LoadStopAction::hold}) {
        r.settings.stopAction = action;
        const auto h = Texts::highlights(r, a);
        EXPECT_EQ(h[1].value, "não confirmada");
        EXPECT_EQ(h[1].ink, Ink::critical);
    }
    r.settings.stopAction = LoadStopAction::mark;
    EXPECT_EQ(Texts::highlights(r, a)[1].value, "não houve");
    a.graded = false;
    EXPECT_EQ(Texts::gradeLine(a), "Interrompido durante a calibração");
    EXPECT_EQ(Texts::ringLabel(a), "sem nota");
    const auto h = Texts::highlights(r, a);
    EXPECT_EQ(h[0].value, "—");
    EXPECT_EQ(h[1].value, "—");
    // Nothing was measured: no grade colour, least of all the critical one.
    EXPECT_EQ(h[0].ink, Ink::neutral);
    EXPECT_EQ(h[1].ink, Ink::neutral);
    for (const auto& tile : h)
        if (tile.value == "—") EXPECT_FALSE(tile.unit) << tile.title;
}

TEST(LoadSummaryTexts, FiguresGridLeavesOutWhatWasNotMeasured) {
    auto r = run();
    // Peaks summing to exactly 0.01 are not worth a line; one side alone is no measured speed.
    r.peakRxMbps = 0.01;
    r.peakDownloadMbps = 94.3;
    r.backgroundTargetRxMbps = 80;
    r.referenceLatencyMs = 12;
    r.idleEchoMs = 2;
    r.echoLossPercent = 0.5;
    EXPECT_FALSE(row(r, "Vazão de pico"));
    EXPECT_FALSE(row(r, "Velocidade medida"));
    EXPECT_FALSE(row(r, "Rede no limite"));
    EXPECT_EQ(row(r, "Latência da rede"), "sem carga 2,0 ms · perda 0,50%");
    EXPECT_EQ(row(r, "Conexões"), "12.000 tentativas · 11.990 aceitas · 0 falhas (0,00% ao abrir)");
    EXPECT_FALSE(row(r, "Tempo de resposta"));
    EXPECT_FALSE(row(r, "CPU do Probe"));
    EXPECT_FALSE(row(r, "Erro"));

    r.peakTxMbps = 0.02;
    r.peakUploadMbps = 40;
    r.backgroundPercent = 80;
    r.backgroundTargetTxMbps = 30;
    r.meanRxMbpsUnderLoad = 70;
    r.meanTxMbpsUnderLoad = 25;
    r.echoLossPercent = 1;
    r.typicalResponseP50Ms = 3;
    r.worstResponseP99Ms = 40;
    r.probeCPUPeak = 71.4;
    r.probeMemoryPeakMB = 1234.4;
    r.macCPUPeak = 33;
    r.localLimit = load::LoadLocalLimit::ports;
    r.attempts = 0;
    EXPECT_EQ(row(r, "Vazão de pico"), "↓ 10 Kbps · ↑ 20 Kbps");
    EXPECT_EQ(row(r, "Velocidade medida"), "↓ 94,3 Mbps · ↑ 40,0 Mbps (pico, antes das conexões)");
    EXPECT_EQ(row(r, "Rede no limite"),
              "80% do pico (↓ 80,0 Mbps · ↑ 30,0 Mbps) · média durante as conexões ↓ 70,0 Mbps · ↑ 25,0 Mbps");
    EXPECT_EQ(row(r, "Latência da rede"), "sem carga 2,0 ms · com a rede cheia 12 ms · perda 1,0%");
    EXPECT_EQ(row(r, "Conexões"), "0 tentativas · 11.990 aceitas · 0 falhas");
    EXPECT_EQ(row(r, "Tempo de resposta"), "p50 3,0 ms · pior p99 40 ms");
    EXPECT_EQ(row(r, "CPU do Probe"), "pico 71% · memória até 1.234 MB");
    EXPECT_EQ(row(r, "CPU deste computador"), "pico 33%");
    EXPECT_EQ(row(r, "Limite deste computador"), "acabaram as portas locais");
}

// Stopped at the start of the upload's measurement: the download peak was
// measured, the network never filled, no load connection counted a byte.
// The grid says only that.
TEST(LoadSummaryTexts, ARunStoppedDuringCalibrationSaysOnlyWhatRan) {
    LoadRunSummary r;
    r.probe.name = "Sala 2";
    r.duration = 6;
    r.settings.backgroundEnabled = true;
    r.backgroundPercent = 80;
    for (int t = 0; t < 6; ++t) {
        LoadSample s;
        s.t = t;
        s.stage = LoadStage::peakDownload;
        s.rxMbps = 80'100;
        r.samples.push_back(s);
    }
    LoadSample up;
    up.t = 6;
    up.stage = LoadStage::peakUpload;
    up.txMbps = 0.0003;
    r.samples.push_back(up);
    r.peakDownloadMbps = 80'100;
    r.peakRxMbps = 80'100;
    r.peakTxMbps = 0.0003;
    ASSERT_TRUE(LoadAnalysis::stoppedInCalibration(r));
    EXPECT_FALSE(row(r, "Rede no limite")) << "the network was never filled";
    EXPECT_EQ(row(r, "Vazão de pico"), "↓ 80,1 Gbps") << "no upload figure for an upload that never ran";
    EXPECT_FALSE(row(r, "Dados")) << "no load connection counted a byte";
    EXPECT_FALSE(row(r, "Velocidade medida"));
    EXPECT_EQ(row(r, "Conexões"), "0 tentativas · 0 aceitas · 0 falhas");

    // Stopped while it filled: the fill ran, and so it reads.
    r.backgroundTargetRxMbps = 64'080;
    EXPECT_EQ(row(r, "Rede no limite"), "80% do pico (↓ 64,1 Gbps)");
    // A graded run keeps both directions, as measured.
    auto graded = run();
    graded.peakRxMbps = 94.3;
    graded.peakTxMbps = 0.0003;
    EXPECT_EQ(row(graded, "Vazão de pico"), "↓ 94,3 Mbps · ↑ 0 Kbps");
    EXPECT_EQ(row(graded, "Dados"), "2,5 MB recebidos · 1,2 MB enviados");
}

// A stretch of a filled run: `seconds` samples of one stage, each with 50
// echoes of which `lost` lost, the fill at 60 Mbps under 70 Mbps in all, and
// 5 Mbps up.
void addSeconds(LoadRunSummary& r, LoadStage stage, int seconds, std::int64_t lost = 0) {
    for (int i = 0; i < seconds; ++i) {
        LoadSample s;
        s.t = static_cast<double>(r.samples.size());
        s.stage = stage;
        s.level = stage == LoadStage::load ? 1000 : 0;
        s.active = stage == LoadStage::filling ? 100 : s.level;
        s.attempts = s.accepted = stage == LoadStage::load ? 100 : 0;
        s.rxMbps = 70;
        s.txMbps = 5;
        s.backgroundRxMbps = 60;
        s.echoSent = 50;
        s.echoLost = lost;
        r.samples.push_back(s);
    }
}

LoadRunSummary filledRun() {
    auto r = run();
    r.settings.backgroundEnabled = true;
    r.backgroundPercent = 80;
    r.peakDownloadMbps = 100;
    r.backgroundTargetRxMbps = 80;
    return r;
}

// The means under load are the record's, each second's whole rate with the
// load connections' bytes; the loss is the load stage's, read from the
// analysis, whatever the record's whole-run figure says.
TEST(LoadSummaryTexts, TheMeansAreTheRecordsAndTheLossTheLoads) {
    auto r = filledRun();
    addSeconds(r, LoadStage::filling, 10, 5);  // 10 % lost while filling
    addSeconds(r, LoadStage::load, 10, 1);     // 2 % under load
    r.echoLossPercent = 6;                     // the whole run's
    r.meanRxMbpsUnderLoad = 70;
    r.meanTxMbpsUnderLoad = 5;
    EXPECT_EQ(row(r, "Rede no limite"),
              "80% do pico (↓ 80,0 Mbps) · média durante as conexões ↓ 70,0 Mbps · ↑ 5,00 Mbps");
    EXPECT_EQ(row(r, "Latência da rede"), "perda 2,0%");
    EXPECT_EQ(row(r, "Conexões"), "12.000 tentativas · 11.990 aceitas · 0 falhas (0,00% ao abrir)");
}

// Stopped during the fill: a calibration stop, whatever the fill's control
// group opened. Its tiles read a dash, and its counters are named as the
// control group's.
TEST(LoadSummaryTexts, ARunStoppedDuringTheFillIsACalibrationStop) {
    auto r = filledRun();
    r.peakActive = 100;
    r.attempts = 100;
    r.accepted = 100;
    r.bytesReceived = 102'400;
    r.bytesSent = 6'400;
    addSeconds(r, LoadStage::peakDownload, 6);
    addSeconds(r, LoadStage::filling, 4);
    const auto a = LoadAnalysis::analyze(r);
    ASSERT_FALSE(a.graded);
    for (const auto& tile : Texts::highlights(r, a)) {
        EXPECT_EQ(tile.value, "—") << tile.title;
        EXPECT_FALSE(tile.unit) << tile.title;
        EXPECT_EQ(tile.ink, Ink::neutral) << tile.title;
    }
    EXPECT_FALSE(row(r, "Conexões"));
    EXPECT_EQ(row(r, "Grupo de controle"), "100 tentativas · 100 aceitas · 0 falhas (0,00% ao abrir)");
    EXPECT_FALSE(row(r, "Dados"));
    EXPECT_EQ(row(r, "Dados do grupo de controle"), "102 kB recebidos · 6 kB enviados");
    // The same stop in churn mode: no rate reached either.
    r.settings.mode = LoadModeChoice::churn;
    EXPECT_EQ(Texts::highlights(r, LoadAnalysis::analyze(r))[2].value, "—");
}

TEST(LoadSummaryTexts, FiguresGridOrderAndProbeLine) {
    auto r = run();
    r.probe.os = "Linux";
    r.interface = "Wi-Fi (wlan0)";
    r.errorMessage = "a conexão caiu";
    const auto rows = Texts::rows(r, LoadAnalysis::analyze(r));
    std::vector<std::string> labels;
    for (const auto& x : rows) labels.push_back(x.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Probe", "Por", "Teste", "Duração", "Conexões", "Dados", "Erro"}));
    EXPECT_EQ(rows[0].value, "Sala 2 · Linux");
    EXPECT_EQ(rows[3].value.rfind("2 min 05 s · fim: ", 0), 0u) << rows[3].value;
}

}  // namespace
}  // namespace kestrava
