#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadNarrative.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava {
namespace {

using T = LoadTipTrigger;
using G = LoadAnalysis::Grade;

LoadRunSummary fixture(const std::string& name) {
    std::ifstream in(std::string(KESTRAVA_SOURCE_DIR) + "/Tests/SpeedTest/Load/LoadAnalysis/Fixtures/" + name +
                     ".json");
    return nlohmann::json::parse(in).get<LoadRunSummary>();
}

// The stress context names the connections the run reached.
std::string connectionsStress(const std::string& reached) {
    return "Este é um teste de estresse: a rede foi levada ao limite de propósito (" + reached +
           " conexões ao mesmo tempo). Os pontos de atenção mostram como ela se comporta no extremo e podem não "
           "aparecer no uso do dia a dia; as medidas de uso normal, feitas antes da carga, ficam no quadro \"No uso "
           "normal\".";
}

struct Row {
    std::string name;
    int score;
    G grade;
    std::vector<std::pair<std::string, double>> components;
    std::vector<std::string> findings;  // kind + title, in order
    std::string verdict;
    std::string headline;
    std::set<T> triggers;
    std::optional<std::string> context;
    std::vector<std::string> normalUse;  // label | value | grade | note
};

const std::vector<Row> rows{
    {"clean-2000",
     100,
     G::excellent,
     {{"Conexões", 100}, {"Latência", 100}, {"Perda de pacotes", 100}, {"Tempo de resposta", 100}},
     {"positiveAs 2.000 conexões foram abertas e mantidas", "positiveNenhuma conexão caiu durante o teste",
      "positiveNenhuma falha ao abrir conexões", "positiveSem perda perceptível até 2.000 conexões (o alvo)",
      "infoDownload durante as conexões: sustentado 100 Mbps", "infoUpload durante as conexões: sustentado 50,0 Mbps",
      "positiveA latência não piorou com as conexões", "positiveSem perda relevante de pacotes",
      "positiveRespostas rápidas: p95 5,0 ms", "positiveOs dois computadores sobraram"},
     "A rede aguentou as conexões e a carga sem problemas relevantes.",
     "Sem perda perceptível até 2.000 conexões (o alvo).",
     {T::allGood},
     connectionsStress("2.000"),
     {"Latência sem carga|1,0 ms|Excelente|ida e volta até o PC do Probe",
      "Perda sem carga|0%|Excelente|pacotes perdidos com a rede livre",
      "Velocidade máxima|↓ 940 Mbps · ↑ 920 Mbps|Excelente|link do PC do Probe: 1 Gbps"}},
    {"drops-refusals",
     57,
     G::poor,
     {{"Conexões", 100 - 6 - 12 * 30.0 / 21 - 40 * 16.0 / 19},
      {"Latência", 67.2},
      {"Perda de pacotes", 92},
      {"Tempo de resposta", 55 - 25.0 * 100 / 700 - 20}},
     {"negativeNão chegou ao alvo: 1.900 de 2.000 conexões", "negative16 conexões caíram durante o teste (0,84%)",
      "negative30 falhas ao abrir conexões (1,4%)", "negativePonto de ruptura em 1.900 conexões",
      "negativeA latência subiu com as conexões: p95 40 ms",
      "attentionPerda de 0,80% nos pacotes de teste durante a carga",
      "negativeTempo de resposta alto: p95 400 ms (pior p99: 900 ms)",
      "attentionAbrir conexão passou de 1 s em parte dos casos (p95 1.200 ms)",
      "positiveOs dois computadores sobraram"},
     "Houve falhas nas próprias conexões (veja os pontos de atenção).",
     "Sustentou 1.500 conexões sem problema; a partir de 1.900 conexões começaram os problemas: falhas ao abrir 1,4%.",
     {T::connectTimeouts, T::connectionDrops, T::stalledConnections, T::slowResponses},
     // 2,000 were asked for, 1,900 opened.
     connectionsStress("1.900"),
     {"Latência sem carga|2,0 ms|Excelente|ida e volta até o PC do Probe"}},
    // Its components average 93, but the run broke: at most "Boa". One load
    // sample held no time, so nothing is said of connections that stayed up.
    {"churn-break",
     89,
     G::good,
     {{"Conexões", 96}, {"Latência", 89.5}},
     // What it sustained is the ramp's figure of the tiles, not the busiest second (480).
     {"positiveSustentou 300 conexões novas por segundo", "positiveNenhuma falha ao abrir conexões",
      "negativePonto de ruptura em 400 conexões/s", "attentionA CPU deste computador chegou a 95%",
      "infoTeste feito pelo Wi-Fi"},
     // Churn runs keep the 0.98 reach of the first verdict rule.
     "Houve falhas nas próprias conexões (veja os pontos de atenção).",
     "Sustentou 300 conexões/s sem problema; a partir de 400 conexões/s começaram os problemas: tempo de resposta 3× "
     "a referência.",
     {T::wifiTest, T::macCPU},
     std::nullopt,
     {"Latência sem carga|1,5 ms|Excelente|ida e volta até o PC do Probe"}},
    {"wifi-filled",
     85,
     G::good,
     {{"Conexões", 100},
      {"Latência", 80},
      {"Perda de pacotes", 90},
      {"Banda mantida", 55},
      {"Tempo de resposta", 90 - 15.0 * 50 / 70}},
     // No samples: no load time on record, so no claim that nothing dropped.
     {"positiveAs 1.000 conexões foram abertas e mantidas", "positiveNenhuma falha ao abrir conexões",
      "positiveSem ponto de ruptura até 1.000 conexões", "positiveDownload sustentou 390 Mbps durante as conexões",
      "attentionNo limite, o upload caiu: sustentado 120 Mbps",
      "infoPelo Wi-Fi, download e upload dividem o mesmo canal",
      "attentionNo limite (rede cheia), a latência foi de 5,0 ms para 45 ms",
      "attentionPerda de 1,0% nos pacotes de teste durante a carga", "infoTeste feito pelo Wi-Fi",
      "infoRede no limite: 80% do pico medido"},
     "As conexões aguentaram bem. Os pontos de atenção são efeitos da rede levada ao limite de propósito e podem não "
     "aparecer no uso do dia a dia.",
     "Sustentou 1.000 conexões com Sala sem falhas e com a latência dentro do limite.",
     {T::wifiShared, T::wifiTest, T::bufferbloat, T::throughputDrop},
     "Este é um teste de estresse: a rede foi levada ao limite de propósito (80% da velocidade medida ocupada o tempo "
     "todo e 1.000 conexões ao mesmo tempo). Os pontos de atenção mostram como ela se comporta no extremo e podem não "
     "aparecer no uso do dia a dia; as medidas de uso normal, feitas antes da carga, ficam no quadro \"No uso "
     "normal\".",
     {"Latência sem carga|5,0 ms|Excelente|ida e volta até o PC do Probe",
      "Perda sem carga|0,30%|Bom|pacotes perdidos com a rede livre",
      "Velocidade máxima|↓ 500 Mbps · ↑ 250 Mbps|Regular|link do PC do Probe: 1 Gbps"}},
    {"old-record",
     100,
     G::excellent,
     {{"Conexões", 100}},
     {"positiveAs 200 conexões foram abertas e mantidas", "positiveNenhuma conexão caiu durante o teste",
      "positiveNenhuma falha ao abrir conexões", "positiveSem perda perceptível até 200 conexões"},
     "A rede aguentou as conexões e a carga sem problemas relevantes.",
     "Sem perda perceptível até 200 conexões.",
     {T::allGood},
     std::nullopt,
     {}},
};

TEST(LoadAnalysisTest, FixturesReadAsTabled) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto run = fixture(row.name);
        const auto a = LoadAnalysis::analyze(run);
        EXPECT_EQ(a.score, row.score);
        EXPECT_EQ(a.grade, row.grade);
        ASSERT_EQ(a.components.size(), row.components.size());
        for (std::size_t i = 0; i < a.components.size(); ++i) {
            EXPECT_EQ(a.components[i].name, row.components[i].first);
            EXPECT_NEAR(a.components[i].score, row.components[i].second, 1e-9);
        }
        std::vector<std::string> findings;
        for (const auto& f : a.findings) findings.push_back(f.id());
        EXPECT_EQ(findings, row.findings);
        EXPECT_EQ(a.verdict, row.verdict);
        EXPECT_EQ(LoadNarrative::headline(run), row.headline);
        EXPECT_EQ(LoadNarrative::headline(run, a), row.headline) << "from a held analysis";
        EXPECT_EQ(a.tipTriggers, row.triggers);
        EXPECT_EQ(a.stressContext, row.context);
        std::vector<std::string> normal;
        for (const auto& n : a.normalUse)
            normal.push_back(n.label + "|" + n.value + "|" + std::string(n.quality ? n.quality->label() : "-") + "|" +
                             n.note);
        EXPECT_EQ(normal, row.normalUse);
        EXPECT_EQ(LoadAnalysis::analyze(run), a) << "the analysis is a pure function of the record";
    }
}

TEST(LoadAnalysisTest, FindingTextsCarryTheFigures) {
    const auto drops = LoadAnalysis::analyze(fixture("drops-refusals"));
    EXPECT_EQ(drops.findings[1].detail, "Maioria: derrubada (reset).");
    EXPECT_EQ(drops.findings[2].detail, "Conexão recusada: 30.");
    EXPECT_EQ(drops.findings[3].detail, "Em 1:35: falhas ao abrir 1,4%.");
    ASSERT_TRUE(drops.breakingPoint);
    EXPECT_EQ(drops.breakingPoint->level, 1900);

    const auto wifi = LoadAnalysis::analyze(fixture("wifi-filled"));
    EXPECT_EQ(wifi.findings[4].detail,
              "Sustentado em 60% do pedido de 200 Mbps (antes das conexões a rede entregava 250 Mbps); mínimo 60,0 "
              "Mbps, máximo 190 Mbps, média 130 Mbps. Ficou abaixo da metade do pedido por 7,0 s (2 quedas; a maior, "
              "de 0:40 a 0:43, chegou a 70,0 Mbps). No uso normal, sozinho, o upload chegou a 250 Mbps.");
    EXPECT_EQ(wifi.findings[5].recommendation,
              "Repita com o computador no cabo para separar o Wi-Fi do resto da rede.");
    EXPECT_EQ(wifi.components[3].detail,
              "download sustentado 390 Mbps de 400 Mbps · upload sustentado 120 Mbps de 200 Mbps");

    // A churn run that reached its rate without holding a level says so, and
    // no figure is called sustained.
    auto unheld = fixture("churn-break");
    ASSERT_FALSE(LoadAnalysis::analyze(unheld).path);
    unheld.maxStableLevel.reset();
    EXPECT_EQ(LoadAnalysis::analyze(unheld).findings[0].id(), "positiveChegou a 480 conexões novas por segundo");

    // Negatives first, then attention, whatever the order of the findings.
    std::vector<LoadAnalysis::Finding::Kind> kinds;
    for (const auto& f : drops.problems()) kinds.push_back(f.kind);
    ASSERT_EQ(kinds.size(), 8u);
    EXPECT_TRUE(std::is_partitioned(kinds.begin(), kinds.end(),
                                    [](auto k) { return k == LoadAnalysis::Finding::Kind::negative; }));
    EXPECT_EQ(kinds.back(), LoadAnalysis::Finding::Kind::attention);
}

LoadRunSummary concurrent(std::int64_t level) {
    LoadRunSummary r;
    r.settings.connections = level;
    r.peakLevel = level;
    r.peakActive = level;
    r.attempts = static_cast<std::uint64_t>(level);
    r.accepted = static_cast<std::uint64_t>(level);
    return r;
}

TEST(LoadAnalysisTest, ScoringEdges) {
    auto r = concurrent(2000);
    r.peakActive = 1760;  // 88 % of the target
    auto a = LoadAnalysis::analyze(r);
    ASSERT_EQ(a.components.size(), 1u);
    EXPECT_DOUBLE_EQ(a.components[0].score, 80);
    EXPECT_EQ(a.score, 80);

    r = concurrent(2000);
    r.idleEchoMs = 2;
    r.referenceLatencyMs = 40;
    r.typicalEchoP95Ms = 60;
    r.backgroundPercent = 80;
    r.backgroundTargetRxMbps = 100;
    r.typicalResponseP95Ms = 40;
    r.typicalConnectP95Ms = 1200;
    a = LoadAnalysis::analyze(r);
    ASSERT_EQ(a.components.size(), 3u);
    EXPECT_DOUBLE_EQ(a.components[1].score, 78);
    EXPECT_NEAR(a.components[2].score, 90 - 15.0 * 10 / 70 - 20, 1e-9);

    // Fewer than 20 echoes under load fall back to the record's loss.
    r = concurrent(100);
    LoadSample s;
    s.level = 100;
    s.stage = LoadStage::load;
    s.echoSent = 19;
    s.echoLost = 19;
    r.samples = {s};
    r.echoLossPercent = 0.5;
    a = LoadAnalysis::analyze(r);
    ASSERT_EQ(a.components.size(), 2u);
    EXPECT_EQ(a.components[1].detail, "eco UDP durante a carga: 0,50%");
    r.echoLossPercent.reset();
    EXPECT_EQ(LoadAnalysis::analyze(r).components.size(), 1u);
}

TEST(LoadAnalysisTest, GradesAndRawValues) {
    EXPECT_EQ(title(G::good), "Boa");
    EXPECT_EQ(quality(G::critical), Quality::critical);
    EXPECT_EQ(loadGrade("fair"), G::fair);
    EXPECT_EQ(loadGrade("Fair"), std::nullopt);
    EXPECT_EQ(loadTipTrigger("wifiShared"), T::wifiShared);
    EXPECT_EQ(loadTipTrigger("WifiShared"), std::nullopt);
    EXPECT_EQ(findingKind("attention"), LoadAnalysis::Finding::Kind::attention);
}

TEST(LoadAnalysisTest, EchoBreachOnAFilledNetworkIsNoBreakingPoint) {
    auto r = concurrent(2000);
    r.backgroundPercent = 80;
    r.backgroundTargetTxMbps = 50;
    r.referenceLatencyMs = 10;
    r.breakingPoint = LoadBreakingPoint{30, 2000, "perda do eco UDP 6%"};
    const auto a = LoadAnalysis::analyze(r);
    EXPECT_FALSE(a.breakingPoint);
    EXPECT_EQ(a.findings[2].id(), "attentionPerda do eco já no primeiro degrau (2.000 conexões)");
    EXPECT_EQ(LoadNarrative::headline(r),
              "Chegou a 2.000 conexões abertas, mas nenhum nível ficou tempo suficiente sem alerta para contar como "
              "sustentado.");
}

TEST(LoadNarrativeTest, FallbackForms) {
    auto r = concurrent(3000);
    r.peakActive = 0;
    r.breakingPoint = LoadBreakingPoint{12, 3000, "latência +120 ms"};
    EXPECT_EQ(LoadNarrative::headline(r), "A partir de 3.000 conexões começaram os problemas: latência +120 ms.");
    // A cause keeps its own brackets; none are put around them.
    r.breakingPoint->cause = "falhas ao abrir 4,0% (conexão recusada)";
    EXPECT_EQ(LoadNarrative::headline(r),
              "A partir de 3.000 conexões começaram os problemas: falhas ao abrir 4,0% (conexão recusada).");
    r.breakingPoint.reset();
    r.endReason = LoadEndReason::time;
    EXPECT_EQ(LoadNarrative::headline(r), "O Bombardeio terminou antes de sustentar um nível (limite de tempo).");
    r.endReason = LoadEndReason::lost;
    EXPECT_EQ(LoadNarrative::headline(r),
              "O Bombardeio terminou antes de sustentar um nível (o Probe deixou de receber o sinal de vida do "
              "computador).");
}

}  // namespace
}  // namespace kestrava
