#include <gtest/gtest.h>

#include "SpeedTest/Load/LoadRun/Path/LoadPath.hpp"
#include "SpeedTest/Load/LoadRun/Path/LoadPathFixtures.hpp"

namespace kestrava {
namespace {

using testing::RunBuilder;
using testing::slowEcho;
using Status = LoadPath::Level::Status;
using ItemStatus = LoadPath::Item::Status;
using Metric = LoadPath::Metric;

LoadPath evaluate(const RunBuilder& run, std::int64_t target, LoadModeChoice mode = LoadModeChoice::concurrent) {
    auto data = LoadPathData::make(run.samples, std::nullopt, mode, true, false);
    auto path = LoadPath::make(data, target, mode == LoadModeChoice::churn ? "conexões/s" : "conexões");
    EXPECT_TRUE(path);
    return path ? *path : LoadPath{};
}

std::vector<Status> statuses(const LoadPath& p) {
    std::vector<Status> out;
    for (const auto& l : p.levels) out.push_back(l.status);
    return out;
}
std::vector<std::optional<std::int64_t>> healths(const LoadPath& p) {
    std::vector<std::optional<std::int64_t>> out;
    for (const auto& l : p.levels) out.push_back(l.health);
    return out;
}

TEST(LoadPathRuns, Clean) {
    const auto p = evaluate(RunBuilder().fill().step(100).step(200).step(300).step(400).step(500), 500);
    const auto& first = p.levels[0].stats;
    EXPECT_EQ(first.level, 100);
    EXPECT_EQ(first.start, 10);
    EXPECT_EQ(first.end, 19);
    EXPECT_EQ(first.stableSeconds, 9);
    EXPECT_EQ(first.totalSeconds, 10);
    EXPECT_EQ(first.maxActive, 100);
    EXPECT_EQ(first.attempts, 100);
    EXPECT_EQ(first.echoSent, 90);
    EXPECT_EQ(first.echoP95Ms, 2);
    EXPECT_EQ(first.responseP95Ms, 10);
    EXPECT_EQ(first.downMbps, 100);
    EXPECT_EQ(first.rxMbps, 110);
    EXPECT_EQ(statuses(p), std::vector<Status>(5, Status::ok));
    EXPECT_EQ(healths(p), std::vector<std::optional<std::int64_t>>(5, 100));
    EXPECT_EQ(p.clearUpTo, 500);
    EXPECT_EQ(p.above90UpTo, 500);
    EXPECT_FALSE(p.rupture);
    EXPECT_EQ(p.headline(), "Sem perda perceptível até 500 conexões (o alvo)");
    EXPECT_EQ(p.narrative(),
              (std::vector<std::string>{
                  "Cada degrau foi comparado com a rede já cheia de propósito, antes das conexões: a saúde mede só o "
                  "que as conexões acrescentaram.",
                  "Nenhum degrau teve piora confirmada até o alvo: o limite da rede, nessas condições, está acima de "
                  "500 conexões."}));
    EXPECT_EQ(p.referenceText(),
              "Base: a rede cheia antes das conexões (8 s): latência p95 2,0 ms · perda 0% · resposta p95 10 ms (20 "
              "conexões de controle) · ↓ 100 Mbps.");
    EXPECT_EQ(p.resolutionText(),
              "Até 500, 500 conexões novas sem nenhuma falha: a taxa real de falhas fica abaixo de 0,60%. Cada degrau "
              "teve cerca de 90 ecos de medida: diferenças de perda menores que 4 pontos percentuais não aparecem. Os "
              "degraus duraram poucos segundos: o caminho é indicativo; o que vale como confirmado é a sustentação no "
              "alvo.");
    EXPECT_FALSE(p.failureFloorText());
    const auto marks = p.marks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].t, 59);
    EXPECT_EQ(marks[0].text, "Sem perda perceptível até 500 conexões");
    EXPECT_EQ(p.levels[0].description(), "sem perda perceptível");
    EXPECT_EQ(p.levels[0].item(Metric::bandwidth)->value, "↓ 100 Mbps");
    EXPECT_EQ(p.levels[0].item(Metric::connections)->value, "0 (0)");
}

TEST(LoadPathRuns, Rupture) {
    const auto p = evaluate(
        RunBuilder().fill().step(100).step(200).step(300).step(400, 10, slowEcho).step(500, 10, slowEcho), 500);
    EXPECT_EQ(statuses(p), (std::vector<Status>{Status::ok, Status::ok, Status::ok, Status::worse, Status::worse}));
    EXPECT_EQ(healths(p), (std::vector<std::optional<std::int64_t>>{100, 100, 100, 59, 59}));
    EXPECT_EQ(p.clearUpTo, 300);
    ASSERT_TRUE(p.rupture);
    EXPECT_EQ(p.rupture->level(), 400);
    EXPECT_EQ(p.firstWorse()->level(), 400);
    EXPECT_EQ(p.headline(), "Sem perda perceptível até 300 conexões");
    const auto n = p.narrative();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[1],
              "Depois: em 400, 59% (a latência subiu de 2,0 ms para 800 ms); em 500, 59% (a latência subiu de 2,0 ms "
              "para 800 ms).");
    EXPECT_EQ(n[2], "Ponto de ruptura em 400 conexões: algum uso deixou de funcionar bem.");
    EXPECT_EQ(p.levels[3].description(), "algum uso deixou de funcionar bem: a latência subiu de 2,0 ms para 800 ms");
    const auto marks = p.marks();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].t, 39);
    EXPECT_EQ(marks[1].kind, LoadEvent::Kind::breach);
    EXPECT_EQ(marks[1].t, 40);
    EXPECT_EQ(marks[1].text, "Ponto de ruptura em 400 conexões");
    EXPECT_EQ(LoadPath::quality(p.levels[3].health), Quality::critical);
}

TEST(LoadPathRuns, Oscillation) {
    const auto p = evaluate(RunBuilder().fill().step(100).step(200, 10, slowEcho).step(300).step(400).step(500), 500);
    EXPECT_EQ(statuses(p), (std::vector<Status>{Status::ok, Status::oscillation, Status::ok, Status::ok, Status::ok}));
    EXPECT_FALSE(p.levels[1].unconfirmed);
    EXPECT_EQ(p.clearUpTo, 500);
    EXPECT_EQ(p.headline(), "Sem perda perceptível até 500 conexões (o alvo)");
    const auto n = p.narrative();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[2],
              "Em 200 houve uma piora que não se repetiu com mais conexões: oscilação da rede, que não conta para o "
              "limite.");
    EXPECT_EQ(p.levels[1].description(), "oscilação: a latência subiu de 2,0 ms para 800 ms");
}

TEST(LoadPathRuns, UnconfirmedEnd) {
    const auto p = evaluate(RunBuilder().fill().step(100).step(200).step(300).step(400, 5, slowEcho), 1000);
    EXPECT_EQ(statuses(p), (std::vector<Status>{Status::ok, Status::ok, Status::ok, Status::oscillation}));
    EXPECT_TRUE(p.levels[3].unconfirmed);
    EXPECT_EQ(p.unconfirmed().size(), 1u);
    EXPECT_TRUE(p.oscillations().empty());
    EXPECT_FALSE(p.rupture);
    EXPECT_EQ(p.clearUpTo, 300);
    EXPECT_EQ(p.highestTested(), 400);
    EXPECT_EQ(p.headline(), "Sem perda perceptível até 300 conexões");
    const auto n = p.narrative();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[1],
              "Em 400 houve piora, mas o teste parou antes do degrau seguinte, que confirmaria; por isso o limite fica "
              "no último degrau sem perda. Para confirmar, sustente esse nível por mais tempo.");
    EXPECT_EQ(p.levels[3].description(),
              "piora não confirmada (o teste parou antes do degrau seguinte): a latência subiu de 2,0 ms para 800 ms");
}

TEST(LoadPathRuns, ComputerCPUAt95) {
    auto hot = [](LoadSample& s, int) {
        s.macCPU = 95;
        s.echoP95Ms = 800;
    };
    const auto p = evaluate(RunBuilder().fill().step(100).step(200).step(300, 10, hot).step(400, 10, hot), 400);
    EXPECT_EQ(statuses(p), (std::vector<Status>{Status::ok, Status::ok, Status::limited, Status::limited}));
    ASSERT_TRUE(p.limited);
    EXPECT_EQ(p.limited->level(), 300);
    EXPECT_FALSE(p.rupture);
    EXPECT_EQ(p.clearUpTo, 200);
    EXPECT_EQ(p.headline(), "Sem perda perceptível até 200 conexões");
    const auto n = p.narrative();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[1],
              "A partir de 300 conexões, o limite foi do equipamento do teste (CPU deste computador em 95%), não da "
              "rede: o resultado vale como \"pelo menos 200\".");
    EXPECT_EQ(p.levels[2].description(), "limite do equipamento (CPU deste computador em 95%)");
}

TEST(LoadPathRuns, ChurnShortOfItsRate) {
    auto rate = [](std::int64_t reached) {
        return [reached](LoadSample& s, int) {
            s.attempts = static_cast<double>(reached);
            s.active = 5;
        };
    };
    RunBuilder run;
    run.fill().step(50, 10, rate(50)).step(100, 10, rate(100)).step(150, 10, rate(100)).step(200, 10, rate(100));
    const auto p = evaluate(run, 200, LoadModeChoice::churn);
    EXPECT_EQ(statuses(p), (std::vector<Status>{Status::ok, Status::ok, Status::worse, Status::worse}));
    EXPECT_EQ(healths(p), (std::vector<std::optional<std::int64_t>>{100, 100, 59, 59}));
    EXPECT_EQ(p.levels[2].item(Metric::connections)->effect, "não chegou a 150, no máximo 100");
    EXPECT_EQ(p.levels[2].item(Metric::connections)->value, "0 (0) · chegou a 100");
    EXPECT_EQ(p.headline(), "Sem perda perceptível até 100 conexões/s");
    const auto n = p.narrative();
    ASSERT_EQ(n.size(), 3u);
    // The effect sits in brackets of the sentence: it brings none of its own.
    EXPECT_EQ(n[1],
              "Depois: em 150, 59% (não chegou a 150, no máximo 100); em 200, 59% (não chegou a 200, no máximo "
              "100).");
    EXPECT_EQ(n[2], "Ponto de ruptura em 150 conexões/s: algum uso deixou de funcionar bem.");
}

TEST(LoadPathRules, HealthAndBands) {
    std::vector<LoadPath::Item> items;
    for (auto m : LoadPath::allMetrics) items.push_back({m, ItemStatus::ok, m == Metric::connections ? 0.0 : 100.0});
    items[0].status = ItemStatus::worse;
    EXPECT_EQ(LoadPath::health(items), 59);
    EXPECT_EQ(LoadPath::band(59), "algum uso deixou de funcionar bem");
    items[0].status = ItemStatus::noReading;
    EXPECT_EQ(LoadPath::health(items), 100);
    for (auto& i : items) i.status = ItemStatus::noData;
    EXPECT_FALSE(LoadPath::health(items));
    struct Band {
        std::int64_t h;
        const char* band;
        Quality q;
    };
    for (const auto& b : std::vector<Band>{{100, "sem perda perceptível", Quality::excellent},
                                           {90, "diferença pequena, só notada prestando atenção", Quality::good},
                                           {89, "dá para notar, mas o trabalho segue", Quality::fair},
                                           {60, "incomoda: lentidão ou falhas ocasionais", Quality::poor},
                                           {40, "algum uso deixou de funcionar bem", Quality::critical},
                                           {39, "a rede não aguenta: o trabalho para", Quality::critical}}) {
        EXPECT_EQ(LoadPath::band(b.h), b.band);
        EXPECT_EQ(LoadPath::quality(b.h), b.q);
    }
    EXPECT_FALSE(LoadPath::quality(std::nullopt));
}

TEST(LoadPathRules, ConnectionsScore) {
    LoadPathReference ref;
    LoadLevelStats s;
    s.level = 1000;
    s.reached = true;
    s.maxActive = 1000;
    s.attempts = 1000;
    s.openingFailures = 1;  // w = 0.001
    EXPECT_EQ(LoadPath::connections(s, ref, LoadModeChoice::concurrent).status, ItemStatus::ok);
    s.openingFailures = 20;  // w = 0.02
    auto worse = LoadPath::connections(s, ref, LoadModeChoice::concurrent);
    EXPECT_EQ(worse.score, 0);
    EXPECT_EQ(worse.effect, "20 de 1.000 conexões novas falharam, 1 em cada 50");
    EXPECT_EQ(worse.value, "20 (2,0%)");
    s.openingFailures = 0;
    s.drops = 1;
    s.attempts = 10;
    s.maxActive = 10;
    auto dropped = LoadPath::connections(s, ref, LoadModeChoice::concurrent);
    EXPECT_EQ(dropped.effect, "1 conexão aberta caiu");
    EXPECT_EQ(dropped.value, "0 (0) · 1 queda");
    s.drops = 0;
    s.attempts = 0.5;
    auto empty = LoadPath::connections(s, ref, LoadModeChoice::concurrent);
    EXPECT_EQ(empty.value, "");
    EXPECT_EQ(empty.status, ItemStatus::ok);
}

TEST(LoadPathRules, NoReadingAndBaseItems) {
    RunBuilder run;
    run.fill();
    for (auto& s : run.samples) s.echoP95Ms = 900;
    run.step(100).step(200);
    const auto p = evaluate(run, 200);
    EXPECT_EQ(p.levels[1].item(Metric::latency)->status, ItemStatus::noReading);
    EXPECT_EQ(p.noReading(), std::vector<Metric>{Metric::latency});
    EXPECT_EQ(p.narrative().back(),
              "A latência ficou sem leitura no caminho: com a rede cheia ela já passava de 800 ms.");
    EXPECT_EQ(p.levels[1].health, 100);

    const auto b = evaluate(RunBuilder().fill(2).step(100).step(200), 200);
    EXPECT_EQ(b.levels[0].item(Metric::latency)->value, "base");
    EXPECT_EQ(b.levels[0].item(Metric::bandwidth)->status, ItemStatus::noData);
    EXPECT_EQ(b.referenceText(),
              "Base: o primeiro degrau: latência p95 2,0 ms · perda 0% · resposta p95 10 ms (do 1º degrau).");
    EXPECT_EQ(b.narrative().front(),
              "Sem a etapa de referência, o primeiro degrau serviu de base para latência, perda e resposta.");
}

TEST(LoadPathRules, BreakIndex) {
    using H = std::vector<std::optional<std::int64_t>>;
    const std::vector<std::int64_t> levels{100, 200, 300, 400, 500};
    const std::vector<std::int64_t> stable(5, 9), longHeld(5, 10);
    EXPECT_FALSE(LoadPath::breakIndex(100, H{100, 50, 100, 100, 100}, levels, stable, 5));
    EXPECT_EQ(LoadPath::breakIndex(100, H{100, 50, 50, 100, 50}, levels, stable, 5), 1u);
    EXPECT_FALSE(LoadPath::breakIndex(100, H{100, 50, 50, 100, 100}, levels, stable, 5));
    EXPECT_FALSE(LoadPath::breakIndex(100, H{100, 100, 100, 100, 50}, levels, stable, 5));
    EXPECT_EQ(LoadPath::breakIndex(100, H{100, 100, 100, 100, 50}, levels, longHeld, 5), 4u);
    EXPECT_FALSE(LoadPath::breakIndex(100, H{100, 50, 50}, levels, stable, 0));
    // A later step at a lower level neither confirms nor clears.
    EXPECT_EQ(LoadPath::breakIndex(100, H{100, 50, 100, 50}, {100, 300, 200, 300}, stable, 4), 1u);
}

TEST(LoadPathRules, CompactSpeeds) {
    EXPECT_EQ(LoadPath::compactSpeeds({}), "");
    EXPECT_EQ(LoadPath::compactSpeeds({{"↓", 100}, {"↑", 50}}), "↓ 100 · ↑ 50,0 Mbps");
    EXPECT_EQ(LoadPath::compactSpeeds({{"↓", 1500}, {"↑", 50}}), "↓ 1,50 Gbps · ↑ 50,0 Mbps");
}

TEST(LoadPathRules, NoEvaluationWithoutSteps) {
    EXPECT_FALSE(LoadPath::make(std::nullopt, 100, "conexões"));
    LoadPathData empty;
    EXPECT_FALSE(LoadPath::make(empty, 100, "conexões"));
    LoadPathData transition;
    transition.levels.push_back(LoadLevelStats{});
    transition.levels[0].totalSeconds = 2;
    auto p = *LoadPath::make(transition, 100, "conexões");
    ASSERT_EQ(p.levels.size(), 1u);
    EXPECT_EQ(p.levels[0].status, Status::noData);
    EXPECT_FALSE(p.levels[0].health);
    EXPECT_EQ(p.levels[0].description(), "passagem (o nível mudou antes de ser atingido)");
    EXPECT_FALSE(p.clearUpTo || p.above90UpTo || p.rupture || p.limited);
    EXPECT_EQ(p.headline(), "Perda perceptível já no primeiro degrau");
    EXPECT_EQ(p.highestTested(), 0);
    EXPECT_TRUE(p.marks().empty());
    EXPECT_EQ(p.resolutionText(), "");
}

}  // namespace
}  // namespace kestrava

namespace kestrava {
namespace {

TEST(LoadPathRules, LossAndBandwidth) {
    LoadPathReference ref;
    ref.echoSent = 100;
    ref.echoLost = 0;
    ref.downMbps = 100;
    LoadLevelStats s;
    s.echoSent = 100;
    s.echoLost = 20;
    auto loss = LoadPath::loss(s, ref);
    EXPECT_EQ(loss.status, LoadPath::Item::Status::worse);
    EXPECT_EQ(loss.score, 0);
    EXPECT_EQ(loss.effect, "a perda de pacotes subiu de 0% para 20,0%");
    s.echoLost = 1;  // not significant
    EXPECT_EQ(LoadPath::loss(s, ref).status, LoadPath::Item::Status::ok);
    s.echoSent = 19;
    EXPECT_EQ(LoadPath::loss(s, ref).status, LoadPath::Item::Status::noData);
    ref.echoLost = 10;  // 10 % before the connections
    s.echoSent = 100;
    s.echoLost = 12;
    EXPECT_EQ(LoadPath::loss(s, ref).status, LoadPath::Item::Status::noReading);

    s.downMbps = 40;
    auto bw = LoadPath::bandwidth(s, ref);
    EXPECT_EQ(bw.score, 0);
    EXPECT_EQ(bw.effect, "o download caiu de 100 Mbps para 40,0 Mbps");
    s.downMbps = 90;
    EXPECT_EQ(LoadPath::bandwidth(s, ref).status, LoadPath::Item::Status::ok);
    ref.downMbps = 0.5;
    EXPECT_EQ(LoadPath::bandwidth(s, ref).status, LoadPath::Item::Status::noData);

    // Slower answers: the effect is read inside brackets, so it has none.
    ref.responseP95Ms = 10;
    s.responseP95Ms = 500;
    EXPECT_EQ(LoadPath::response(s, ref).effect, "as respostas ficaram 490 ms mais lentas, p95 de 500 ms");
}

TEST(LoadPathRules, FailureFloorText) {
    testing::RunBuilder run;
    run.fill();
    for (auto& s : run.samples) s.echoLost = 1;  // 10 % lost before the connections
    auto failing = [](LoadSample& s, int) {
        s.attempts = 100;
        s.failures.refused = 1;
    };
    run.step(100, 10, failing).step(200, 10, failing);
    auto data = LoadPathData::make(run.samples, std::nullopt, LoadModeChoice::concurrent, false, false);
    auto p = *LoadPath::make(data, 200, "conexões");
    EXPECT_DOUBLE_EQ(p.reference().failureFloor, 0.01);
    EXPECT_EQ(p.failureFloorText(),
              "Falhas com ponto verde estão dentro do que a rede cheia explica (10,0% de perda antes das conexões): "
              "cerca de 1,0% das aberturas falham por pacotes perdidos, com qualquer quantidade de conexões.");
    EXPECT_EQ(p.levels[0].item(LoadPath::Metric::connections)->status, LoadPath::Item::Status::ok);
}

}  // namespace
}  // namespace kestrava
