#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Summary/RunRecords.hpp"
#include "SpeedTest/Load/Report/LoadReportHTML.hpp"
#include "SpeedTest/Load/Report/LoadReportSections.hpp"

#include "SpeedTest/Load/Report/ReportHTMLSupport.hpp"
#include "Support/FormattedUnits.hpp"

#include <gtest/gtest.h>
#include <regex>

namespace kestrava {
namespace {

using S = LoadReportSections;

const auto issued = std::chrono::system_clock::from_time_t(1773190327);

using test::numberedHeadings;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string report(const LoadRunSummary& run, const LoadReportInfo& info = {},
                   const std::vector<LoadReportChart>& charts = {}) {
    return LoadReportHTML::make(run, LoadAnalysis::analyze(run), info, charts, std::nullopt, std::nullopt,
                                LoadReportIdentity::standard(), issued);
}

// A path of three steps: clear, oscillating, worse in latency.
LoadPath threeSteps() {
    using L = LoadPath::Level::Status;
    LoadPath p;
    p.unit = "conexões";
    p.target = 3000;
    const std::int64_t healths[] = {100, 45, 30};
    const L statuses[] = {L::ok, L::oscillation, L::worse};
    for (int i = 0; i < 3; ++i) {
        LoadPath::Level l;
        l.index = i;
        l.stats.level = 1000 * (i + 1);
        l.health = healths[i];
        l.status = statuses[i];
        for (auto m : LoadPath::allMetrics) {
            LoadPath::Item item;
            item.metric = m;
            item.status =
                i == 2 && m == LoadPath::Metric::latency ? LoadPath::Item::Status::worse : LoadPath::Item::Status::ok;
            item.score = 40;
            item.value = "2,0 ms";
            l.items.push_back(item);
        }
        p.levels.push_back(l);
    }
    p.clearUpTo = 1000;
    return p;
}

TEST(LoadReportAnalysisHTML, NumbersThreeOrEightHeadingsFromTheAnalysis) {
    LoadRunSummary bare = testing::bareRun();
    bare.settings.stopOnLatency = false;
    EXPECT_EQ(numberedHeadings(report(bare)),
              (std::vector<std::string>{"1 Resultado da análise", "2 Como o teste foi feito", "3 Números do teste"}));

    const LoadRunSummary full = testing::fullRun();
    const LoadAnalysis analysis = LoadAnalysis::analyze(full);
    ASSERT_TRUE(analysis.path && !analysis.rates.empty() && !analysis.tipTriggers.empty());
    const std::string html = report(full, {}, {{"Latência", "c", "png"}});
    EXPECT_EQ(numberedHeadings(html),
              (std::vector<std::string>{"1 Caminho da carga", "2 Resultado da análise", "3 Velocidade durante o teste",
                                        "4 Dicas de melhoria", "5 Como o teste foi feito", "6 Mapa da rede até o Probe",
                                        "7 Números do teste", "8 Linha do tempo"}));
    EXPECT_TRUE(has(html, "<h2>Glossário</h2>"));
    EXPECT_EQ(html.find("Mac"), std::string::npos);  // this computer is never called a Mac
}

TEST(LoadReportAnalysisHTML, HostileTextsFromTheRunAreEscaped) {
    LoadRunSummary run = testing::fullRun();
    const std::string hostile = "<h2 class=\"num\"><span>9</span>X & Y</h2>";
    run.interface = hostile;
    run.probe.name = hostile;
    run.pathMap->nodes[1].title = hostile;
    run.pathMap->findings = {hostile};
    const std::string html = report(run);
    EXPECT_EQ(numberedHeadings(html).size(), 7u);  // no charts given
    EXPECT_FALSE(has(html, hostile));
    EXPECT_TRUE(has(html, "&lt;h2 class=&quot;num&quot;&gt;&lt;span&gt;9&lt;/span&gt;X &amp; Y&lt;/h2&gt;"));
    EXPECT_TRUE(has(html, "<th>Este computador usou</th><td>&lt;h2"));
}

TEST(LoadReportSections, HighlightsFollowTheModeAndThePath) {
    LoadRunSummary run = testing::fullRun();
    LoadAnalysis analysis = LoadAnalysis::analyze(run);
    analysis.path.reset();
    analysis.breakingPoint.reset();
    analysis.rupture = LoadAnalysis::Rupture::none;
    std::string boxes = S::highlights(run, analysis);
    EXPECT_TRUE(has(boxes, "Sustentado</div><div class=\"hv\">2.000 <span>conexões</span>"));
    EXPECT_TRUE(has(boxes, "#1f8f4e\">Ruptura</div><div class=\"hv\">não houve <span></span>"));
    EXPECT_TRUE(has(boxes, "Pico de abertas</div><div class=\"hv\">2.990 <span>conexões</span>"));

    run.settings.mode = LoadModeChoice::churn;
    analysis.path = threeSteps();
    analysis.path->clearUpTo.reset();
    analysis.breakingPoint = LoadBreakingPoint{10, 3000, "x"};
    boxes = S::highlights(run, analysis);
    EXPECT_TRUE(has(boxes, "#c0392b\">Sem perda até</div><div class=\"hv\">— <span></span>"));
    EXPECT_TRUE(has(boxes, "Ruptura</div><div class=\"hv\">3.000 <span>conexões/s</span>"));
    EXPECT_TRUE(has(boxes, "Maior ritmo</div>"));
    // The title names the rate reached (the busiest second's 10), not the ramp's 3,000.
    EXPECT_TRUE(has(report(run), "<h1>Teste de carga com 10&nbsp;conexões por segundo"));

    // A breach the ramp stopped on that the analysis does not confirm.
    analysis.breakingPoint.reset();
    analysis.rupture = LoadAnalysis::Rupture::unconfirmed;
    EXPECT_TRUE(has(S::highlights(run, analysis), "#c0392b\">Ruptura</div><div class=\"hv\">não confirmada"));
}

// A title that says how many connections were open says what was reached.
TEST(LoadReportSections, TheTitleNamesTheConnectionsReached) {
    LoadRunSummary run = testing::fullRun();
    run.peakActive = 3483;
    run.peakLevel = 6000;
    const std::string html = report(run);
    EXPECT_TRUE(has(html, "<h1>Teste de carga com 3.483&nbsp;conexões simultâneas")) << html.substr(0, 200);
    EXPECT_FALSE(has(html, "<h1>Teste de carga com 6.000"));
}

// A number and its unit never part at the end of a line; words, tags and the
// style sheet stay as they are.
TEST(LoadReportHTML, NumbersKeepTheirUnits) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"p95 0,14 ms", "p95 0,14&nbsp;ms"},
        {"resposta de 1 kB e 1 KB", "resposta de 1&nbsp;kB e 1&nbsp;KB"},
        {"até 3.483 conexões e 50 conexões/s", "até 3.483&nbsp;conexões e 50&nbsp;conexões/s"},
        {"por 7,0 s, 1 min 05 s, 2 h", "por 7,0&nbsp;s, 1&nbsp;min 05&nbsp;s, 2&nbsp;h"},
        {"↓ 900 Mbps · ↑ 1,2 Gbps", "↓&nbsp;900&nbsp;Mbps · ↑&nbsp;1,2&nbsp;Gbps"},
        {"(0 a 100 %)", "(0 a 100&nbsp;%)"},
        {"10 sistemas, 3 horas, 2 Bom", "10 sistemas, 3 horas, 2 Bom"},
        {"2 minutos e 5 msegs", "2 minutos e 5 msegs"},
        {"<i style=\"width:50 ms\">5 ms</i>", "<i style=\"width:50 ms\">5&nbsp;ms</i>"},
        {"<style>a { margin: 0 42px 1 s; }</style>3 s", "<style>a { margin: 0 42px 1 s; }</style>3&nbsp;s"},
        {"2 conexõesx", "2 conexõesx"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(LoadReportHTML::glueUnits(in), out) << in;
}

// Every unit the formatter writes keeps its figure, as the formatter writes
// it: the largest byte counts ("2 PB", "2 EB") too.
TEST(LoadReportHTML, EveryUnitOfTheFormatterKeepsItsFigure) {
    const std::vector<std::string> written = testing::figuresOfEveryUnit();
    // No figure is left with a plain space before its unit ("1 min 05 s" keeps
    // the space between its two figures).
    const std::regex parted("[0-9] ");
    for (const std::string& text : written) {
        ASSERT_TRUE(std::regex_search(text, parted)) << text;
        const std::string glued = LoadReportHTML::glueUnits(text);
        EXPECT_FALSE(std::regex_search(glued, parted)) << text << " -> " << glued;
    }
}

TEST(LoadReportSections, SpeedBoxWritesBothPeaksInOneUnit) {
    struct Case {
        std::optional<double> down, up;
        std::string expected;
    };
    const Case cases[] = {
        {1200, 800, "(Gbps)</span></div><div class=\"hv\">↓ 1,20 · ↑ 0,80 <span>"},
        {940, 620, "(Mbps)</span></div><div class=\"hv\">↓ 940 · ↑ 620 <span>"},
        {994.6, 12.34, "(Mbps)</span></div><div class=\"hv\">↓ 994 · ↑ 12,3 <span>"},
        {10000, 50, "(Gbps)</span></div><div class=\"hv\">↓ 10,0 · ↑ 0,05 <span>"},
        {900, std::nullopt, ""},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        LoadRunSummary run;
        run.peakDownloadMbps = c.down;
        run.peakUploadMbps = c.up;
        const std::string box = S::speedHighlight(run);
        if (c.expected.empty()) {
            EXPECT_EQ(box, "");
            const auto rows = S::numbers(run);
            EXPECT_TRUE(std::none_of(rows.begin(), rows.end(),
                                     [](const auto& row) { return row.first == "Velocidade medida"; }));
        } else {
            EXPECT_TRUE(has(box, c.expected)) << box;
        }
    }
}

TEST(LoadReportSections, PathSectionColoursStepsAndCells) {
    LoadPath path = threeSteps();
    const std::string html = S::pathSection(path, LoadReportChart{"Saúde por degrau", "Cada <barra>", "png"});
    EXPECT_TRUE(has(html, "border-left-color:#c98a06"));  // clear to 1000 of 3000 tested
    EXPECT_TRUE(has(html, "<th><b>1.000</b></th>"));
    EXPECT_TRUE(has(html, "opacity:0.5\"></i></div><b>45%</b>"));
    EXPECT_TRUE(has(html, "<tr class=\"desc\"><td></td><td colspan=\"6\" style=\"color:#5c6f82\">"));
    EXPECT_TRUE(has(html, "<td colspan=\"6\" style=\"color:#d4641a\">"));
    EXPECT_TRUE(has(html, "<i class=\"dot\" style=\"background:#c0392b\"></i> <b>2,0 ms</b>"));
    EXPECT_TRUE(has(html, "<figcaption>Cada &lt;barra&gt;</figcaption></figure></section><table class=\"path\">"));
    EXPECT_TRUE(has(html, "<p>Critério de piora perceptível:"));
    const size_t first = html.find("<div class=\"pathhead\"");
    const std::vector<std::string> narrative = path.narrative();
    ASSERT_FALSE(narrative.empty());
    EXPECT_FALSE(has(html.substr(first), "<p>" + LoadReportHTML::escape(narrative[0]) + "</p>"));

    path.clearUpTo.reset();
    EXPECT_TRUE(has(S::pathSection(path, std::nullopt), "border-left-color:#c0392b"));
    EXPECT_FALSE(has(S::pathSection(path, std::nullopt), "<b>1.000</b>"));
    path.clearUpTo = 3000;
    EXPECT_TRUE(has(S::pathSection(path, std::nullopt), "border-left-color:#1f8f4e"));

    LoadPath::Item item;
    item.value = "3 ms";
    item.status = LoadPath::Item::Status::noReading;
    EXPECT_EQ(S::pathCell(&item), "<span class=\"muted\">3 ms · sem leitura</span>");
    item.status = LoadPath::Item::Status::worse;
    item.score = 60;
    EXPECT_EQ(S::pathCell(&item), "<i class=\"dot\" style=\"background:#c98a06\"></i> <b>3 ms</b>");
    item.value.reset();
    item.status = LoadPath::Item::Status::noData;
    EXPECT_EQ(S::pathCell(&item), "<span class=\"muted\">—</span>");
    EXPECT_EQ(S::pathCell(nullptr), "—");
}

TEST(LoadReportSections, FindingsComponentsAndNormalUse) {
    EXPECT_EQ(S::findingsColumn("Bom", {}, "Nada a destacar."),
              "<div class=\"col\"><h3>Bom</h3><p class=\"muted\">Nada a destacar.</p></div>");
    const std::string column =
        S::findingsColumn("Atenção", {{LoadAnalysis::Finding::Kind::negative, "Falhou", "<d>", std::nullopt}}, "x");
    EXPECT_TRUE(has(column,
                    "<span class=\"ic bad\">✕</span><div><div class=\"it\">Falhou</div><div "
                    "class=\"id\">&lt;d&gt;</div></div></div>"));

    LoadAnalysis analysis;
    analysis.components = {{"Falhas", 74.5, 25.0, "0,1%"}, {"Latência", 39.4, 19.9, "x"}};
    const std::string table = S::componentsTable(analysis);
    EXPECT_TRUE(
        has(table, "<td>25%</td><td><div class=\"bar\"><i style=\"width:75%;background:#5a9e2f\"></i></div>75"));
    EXPECT_TRUE(has(table, "<td>19%</td><td><div class=\"bar\"><i style=\"width:39%;background:#c0392b\""));

    EXPECT_EQ(S::normalUseBox(analysis), "");
    analysis.normalUse = {{"Vídeo", "Bom", std::nullopt, "n"}, {"Voz", "Ótimo", Quality::excellent, "m"}};
    const std::string box = S::normalUseBox(analysis);
    EXPECT_TRUE(has(box, "<div class=\"label\">Vídeo</div>"));
    EXPECT_TRUE(has(box, "Voz<i class=\"dot\" style=\"background:#1f8f4e\"></i></div>"));
}

TEST(LoadReportSections, SpeedSectionRatesTheSustainedSpeed) {
    LoadRateStats down;
    down.requestedMbps = 100;
    down.sustainedMbps = 97;
    LoadRateStats up;
    up.direction = load::LoadStreamDirection::upload;
    up.requestedMbps = 100;
    up.sustainedMbps = 60;
    EXPECT_EQ(S::speedPlain({down, up}),
              "Com a rede ocupada e milhares de conexões, o download se manteve firme (97% "
              "do pedido) e o upload caiu bastante (só 60% do pedido).");
    EXPECT_EQ(S::speedPlain({}),
              "Este teste não manteve a rede cheia; a velocidade mostrada é só a do tráfego das conexões.");

    LoadAnalysis analysis;
    EXPECT_EQ(S::speedSection(analysis), "");
    up.sustainedMbps = 80;
    LoadRateStats free;  // nothing requested
    free.sustainedMbps = 50;
    analysis.rates = {up, free};
    const std::string html = S::speedSection(analysis);
    EXPECT_TRUE(has(html, "<td style=\"color:#c98a06\"><b>80,0 Mbps</b> <span class=\"pct\">80%</span></td>"));
    EXPECT_TRUE(has(html, "<td>—</td><td>—</td><td style=\"color:#1b2430\"><b>50,0 Mbps</b></td>"));
    EXPECT_TRUE(has(html, "<td>nunca</td></tr>"));

    // Above its request, the table prints the share as measured; only the
    // words stop at 100 %.
    LoadRateStats above;
    above.requestedMbps = 22.9;
    above.sustainedMbps = 24;
    analysis.rates = {above};
    const std::string held = S::speedSection(analysis);
    EXPECT_TRUE(has(held, "<b>24,0 Mbps</b> <span class=\"pct\">105%</span>")) << held;
    EXPECT_TRUE(has(held, "o download se manteve firme (100% do pedido)"));
    EXPECT_TRUE(has(html, "</tbody></table><div class=\"plain\"><b>Em palavras simples:</b> "));
}

// A filled run's samples: `fill` seconds of fill with the control group
// open, then `load` seconds at 1,000 connections; each second the fill
// carries 14,1 Mbps of its 22,9 and the load connections 10 Mbps more, and
// 3 Mbps up. The means under load are the model's, over the load seconds.
LoadRunSummary filledRun(int fill, int load) {
    LoadRunSummary r = testing::bareRun();
    r.settings.backgroundEnabled = true;
    r.backgroundPercent = 80;
    r.peakDownloadMbps = 28.6;
    r.peakUploadMbps = 20;
    r.backgroundTargetRxMbps = 22.9;
    r.peakLevel = 1000;
    for (int i = 0; i < 6; ++i) {
        LoadSample s;
        s.t = i;
        s.stage = i < 3 ? LoadStage::peakDownload : LoadStage::peakUpload;
        s.rxMbps = i < 3 ? 28.6 : 0;
        s.txMbps = i < 3 ? 0 : 20;
        r.samples.push_back(s);
    }
    for (int i = 0; i < fill + load; ++i) {
        LoadSample s;
        s.t = static_cast<double>(r.samples.size());
        const bool loaded = i >= fill;
        s.stage = loaded ? LoadStage::load : LoadStage::filling;
        s.level = loaded ? 1000 : 0;
        s.active = loaded ? 1000 : 100;
        s.attempts = s.accepted = i == 0 || i == fill ? (loaded ? 1000 : 100) : 0;
        s.backgroundRxMbps = 14.1;
        s.rxMbps = 14.1 + 10;
        s.txMbps = 3;
        r.samples.push_back(s);
    }
    for (const auto& s : r.samples) {
        r.attempts += static_cast<std::uint64_t>(s.attempts);
        if (s.stage == LoadStage::load) r.peakActive = std::max(r.peakActive, s.active);
    }
    if (load > 0) {
        r.meanRxMbpsUnderLoad = 14.1 + 10;
        r.meanTxMbpsUnderLoad = 3;
    }
    r.accepted = r.attempts;
    return r;
}

// Stopped during the fill with its control group open: titled, tiled and
// told as a stop in calibration, its counters named as the control group's.
TEST(LoadReportSections, AStopDuringTheFillReadsAsACalibrationStop) {
    LoadRunSummary run = filledRun(4, 0);
    run.peakActive = 100;  // as records kept it before the control group was told apart
    // The probe counts the control group's 100 and the 32 transfers of the
    // peaks and the fill alike.
    ProbeLoadResult probe;
    probe.accepted = 132;
    run.probeResult = probe;
    const LoadAnalysis analysis = LoadAnalysis::analyze(run);
    ASSERT_FALSE(analysis.graded);
    const std::string html = report(run);
    EXPECT_TRUE(has(html, "<h1>Teste de carga interrompido durante a calibração")) << html.substr(0, 300);
    EXPECT_FALSE(has(html, "100&nbsp;conexões simultâneas"));
    const std::string method = S::method(run);
    EXPECT_TRUE(has(method, "interrompido durante a calibração, antes de abrir as conexões de carga")) << method;
    EXPECT_FALSE(has(method, "abriu conexões em degraus"));
    const std::string boxes = S::highlights(run, analysis);
    EXPECT_TRUE(has(boxes, "Pico de abertas</div><div class=\"hv\">— <span></span>"));
    EXPECT_FALSE(has(boxes, "100"));
    const auto rows = S::numbers(run, analysis.loadLossPercent);
    std::vector<std::string> keys;
    for (const auto& [k, v] : rows) keys.push_back(k);
    EXPECT_EQ(keys[0], "Grupo de controle");
    EXPECT_EQ(rows[0].second, "100 tentativas · 100 aceitas · 0 falhas");
    EXPECT_EQ(keys[1], "No Probe (grupo de controle e transferências)");
    EXPECT_EQ(rows[1].second, "132 aceitas · 0 fechadas pelo computador · 0 caíram");
    // Stopped during a peak, before the fill: the probe counted the transfers alone.
    LoadRunSummary peak = filledRun(0, 0);
    peak.samples.resize(2);
    peak.backgroundPercent.reset();
    peak.backgroundTargetRxMbps.reset();
    peak.attempts = peak.accepted = 0;
    probe.accepted = 8;
    peak.probeResult = probe;
    const auto peakRows = S::numbers(peak);
    EXPECT_EQ(peakRows[0].first, "Conexões");
    EXPECT_EQ(peakRows[1].first, "No Probe (transferências)");
    EXPECT_TRUE(std::none_of(keys.begin(), keys.end(), [](const auto& k) { return k == "Conexões"; }));
    // A graded run keeps its names.
    LoadRunSummary graded = filledRun(4, 10);
    graded.probeResult = probe;
    EXPECT_EQ(S::numbers(graded)[0].first, "Conexões");
    EXPECT_EQ(S::numbers(graded)[1].first, "No Probe");
}

// A churn run names the connections the probe accepted per second, not its
// attempts: the title, the tile and the method alike.
TEST(LoadReportSections, ChurnNamesTheConnectionsAccepted) {
    LoadRunSummary run = filledRun(4, 10);
    run.settings.mode = LoadModeChoice::churn;
    for (auto& s : run.samples)
        if (s.stage == LoadStage::load) {
            s.attempts = 1002;
            s.accepted = 547;
            s.failures.refused = 455;
        }
    const LoadAnalysis analysis = LoadAnalysis::analyze(run);
    EXPECT_TRUE(has(report(run), "<h1>Teste de carga com 547&nbsp;conexões por segundo"));
    EXPECT_TRUE(has(S::highlights(run, analysis), "Maior ritmo</div><div class=\"hv\">547 <span>conexões/s</span>"));
    EXPECT_TRUE(has(S::method(run), "chegando a 547 por segundo."));
    EXPECT_FALSE(has(report(run), "1.002"));
}

// Under load each second's whole rate counts, the load connections' bytes
// beside the fill's: 24,1 Mbps against a request of 22,9, 105 % in the table,
// the words capped at 100 %; the numbers give the means under load.
TEST(LoadReportSections, TheSpeedUnderLoadIsEachSecondsWholeRate) {
    const LoadRunSummary run = filledRun(4, 10);
    const LoadAnalysis analysis = LoadAnalysis::analyze(run);
    ASSERT_EQ(analysis.rates.size(), 2u) << "the upload, with no request, is the load's own";
    const std::string html = S::speedSection(analysis);
    EXPECT_TRUE(has(html, "<b>24,1 Mbps</b> <span class=\"pct\">105%</span>")) << html;
    EXPECT_TRUE(has(html, "o download se manteve firme (100% do pedido)"));
    EXPECT_FALSE(has(html, "caiu bastante"));
    const auto rows = S::numbers(run, analysis.loadLossPercent);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& r) {
        return r.first == "Vazão durante as conexões" && r.second == "média ↓ 24,1 Mbps · ↑ 3,00 Mbps";
    }));
    // With both directions requested, the request follows.
    LoadRunSummary both = run;
    both.backgroundTargetTxMbps = 16;
    const auto bothRows = S::numbers(both, analysis.loadLossPercent);
    EXPECT_TRUE(std::any_of(bothRows.begin(), bothRows.end(), [](const auto& r) {
        return r.first == "Vazão durante as conexões" &&
               r.second == "média ↓ 24,1 Mbps · ↑ 3,00 Mbps (pedido ↓ 22,9 Mbps · ↑ 16,0 Mbps)";
    }));
}

TEST(LoadReportSections, TipsNameEachSourceHostOnce) {
    LoadTip tip;
    tip.title = "Título";
    tip.sources = {"https://docs.example.org/a", "https://user@docs.example.org:8443/b?c", "não é endereço",
                   "http://[2001:db8::1]/x"};
    EXPECT_TRUE(has(S::tipsSection({tip}), "<span class=\"src\">Fonte: docs.example.org, 2001:db8::1</span>"));
    tip.sources = {"sem host", "file:///etc/passwd"};
    EXPECT_FALSE(has(S::tipsSection({tip}), "Fonte:"));
    EXPECT_EQ(S::tipsSection({}), "");
}

TEST(LoadReportSections, MethodTextFollowsTheRun) {
    LoadRunSummary run = testing::fullRun();
    const std::string concurrent = S::method(run);
    EXPECT_EQ(concurrent.rfind("O Kestrava, neste computador, conversou", 0), 0u);
    EXPECT_TRUE(has(concurrent, "Depois manteve a rede a 80% dessa velocidade"));
    EXPECT_TRUE(has(concurrent, "um eco a cada 100 ms"));  // 10 echoes a second
    // What was reached, beside what the ramp asked for.
    EXPECT_TRUE(has(concurrent, "chegou a 2.990 conexões abertas ao mesmo tempo (o degrau mais alto pedia 3.000)"));
    run.settings.mode = LoadModeChoice::churn;
    EXPECT_TRUE(has(S::method(run), "chegando a 10 por segundo."));
    const LoadRunSummary bare = testing::bareRun();
    EXPECT_TRUE(has(S::method(bare), "um eco a cada 20 ms mediu"));
    EXPECT_FALSE(has(S::method(bare), "Primeiro mediu"));
}

TEST(LoadReportSections, MapPrintsNodesAndSegmentsInTurn) {
    EXPECT_EQ(S::mapSection(std::nullopt, std::nullopt), "");
    PathMap map = *testing::fullRun().pathMap;
    map.nodes.push_back({2, PathMap::NodeKind::hop, "Salto", std::nullopt, std::nullopt, {}, true});
    map.segments.push_back({1, PathMap::Medium::routed, "Rota", std::nullopt, {}, std::nullopt, "nota", false});
    map.nodes[0].details = {{"IP", "10.0.0.2"}, {"Placa", "eth0"}};
    const std::string html = S::mapSection(map, LoadReportChart{"Mapa da rede", "", "png"});
    const std::regex rows("<tr class=\"(node|seg)\">");
    std::string order;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), rows); it != std::sregex_iterator(); ++it) {
        order += (*it)[1].str() + " ";
    }
    EXPECT_EQ(order, "node seg node seg node ");
    EXPECT_TRUE(has(html, "<td>IP: 10.0.0.2 · Placa: eth0</td>"));
    EXPECT_TRUE(has(html, "<th>Salto (deduzido)</th><td>—</td>"));
    EXPECT_TRUE(has(html, "<th>↳ Rota</th><td>nota</td>"));
    EXPECT_TRUE(has(html, "<figure class=\"map\"><img decoding=\"sync\" src=\"data:image/png;base64,cG5n\"></figure>"));
}

TEST(LoadReportSections, NumbersLeaveOutWhatTheRunLacks) {
    LoadRunSummary run = testing::fullRun();
    const auto rows = S::numbers(run);
    auto value = [&rows](const std::string& key) {
        for (const auto& [k, v] : rows)
            if (k == key) return v;
        return std::string("(none)");
    };
    EXPECT_EQ(value("Conexões"), "5.000 tentativas · 4.900 aceitas · 70 falhas");
    EXPECT_EQ(value("No Probe"), "4.900 aceitas · 0 fechadas pelo computador · 0 caíram");
    EXPECT_EQ(value("Perda de pacotes (eco)"), "0,50%");
    // The analysis's loss under load, when given, is the one figure shown.
    const auto analysed = S::numbers(run, 3.2);
    EXPECT_TRUE(std::any_of(analysed.begin(), analysed.end(),
                            [](const auto& r) { return r.first == "Perda de pacotes (eco)" && r.second == "3,2%"; }));
    const std::string html = report(run);
    EXPECT_TRUE(has(html, "eco UDP durante a carga: 0%"));
    EXPECT_TRUE(has(html, "<th>Perda de pacotes (eco)</th><td>0%</td>")) << "the record's 0,50% is the whole run's";
    EXPECT_TRUE(has(value("Falhas por tipo"), ": 50 · "));
    EXPECT_TRUE(has(value("CPU"), "este computador: pico 40%"));
    run.failures = {};
    // Planned closes the probe counted as drops are named as the probe's figure.
    run.probeResult->dropped = 57;
    const auto probeOnly = S::numbers(run);
    EXPECT_TRUE(std::any_of(probeOnly.begin(), probeOnly.end(), [](const auto& r) {
        return r.second ==
               "4.900 aceitas · 0 fechadas pelo computador · 57 contadas como quedas pelo Probe (0 vistas por este "
               "computador)";
    }));
    const auto clean = S::numbers(run);
    EXPECT_TRUE(std::none_of(clean.begin(), clean.end(), [](const auto& r) { return r.first == "Falhas por tipo"; }));
    EXPECT_EQ(S::numbers(testing::bareRun()).size(), 1u);
}

}  // namespace
}  // namespace kestrava
