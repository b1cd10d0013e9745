#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Summary/RunRecords.hpp"
#include "SpeedTest/Load/Report/LoadReportHTML.hpp"
#include "SpeedTest/Load/Report/LoadReportSections.hpp"

#include "SpeedTest/Load/Report/ReportHTMLSupport.hpp"

#include <gtest/gtest.h>
#include <regex>

namespace kestrava {
namespace {

using test::numberedHeadings;

LoadReportParts fullParts() {
    LoadReportParts parts;
    parts.pathSection = "<section><h2 class=\"num first\"><span>0</span>Caminho da carga</h2></section>";
    parts.speedSection = "<section><h2 class=\"num\"><span>2</span>Velocidade durante o teste</h2></section>";
    parts.tipsSection = "<section><h2 class=\"num\"><span>3</span>Dicas de melhoria</h2></section>";
    parts.mapSection = "<section><h2 class=\"num\"><span>5</span>Mapa da rede até o Probe</h2></section>";
    return parts;
}

const auto issued = std::chrono::system_clock::from_time_t(1773190327);

TEST(LoadReportHTML, NumbersThreeOrEightHeadings) {
    LoadRunSummary run;
    const std::string bare = LoadReportHTML::make(run, {}, {}, {}, LoadReportIdentity::standard(), issued);
    EXPECT_EQ(bare.rfind("<!doctype html>", 0), 0u);
    EXPECT_EQ(bare.substr(bare.size() - 14), "</body></html>");
    EXPECT_EQ(numberedHeadings(bare),
              (std::vector<std::string>{"1 Resultado da análise", "2 Como o teste foi feito", "3 Números do teste"}));

    const std::vector<LoadReportChart> charts{{"Latência", "c", "png"}};
    const std::string full = LoadReportHTML::make(run, fullParts(), {}, charts, LoadReportIdentity::standard(), issued);
    EXPECT_EQ(numberedHeadings(full),
              (std::vector<std::string>{"1 Caminho da carga", "2 Resultado da análise", "3 Velocidade durante o teste",
                                        "4 Dicas de melhoria", "5 Como o teste foi feito", "6 Mapa da rede até o Probe",
                                        "7 Números do teste", "8 Linha do tempo"}));
}

TEST(LoadReportHTML, EscapesHostileTextsWithoutChangingTheNumbering) {
    LoadRunSummary run;
    LoadReportInfo info;
    info.client = "<h2 class=\"num\"><span>9</span>A & B</h2>";
    info.notes = "  linha 1\nlinha <2>\n";
    LoadReportIdentity identity = LoadReportIdentity::standard();
    identity.name = "Eu <script>";
    const std::string html = LoadReportHTML::make(run, {}, info, {}, identity, issued);
    EXPECT_NE(html.find("&lt;h2 class=&quot;num&quot;&gt;&lt;span&gt;9&lt;/span&gt;A &amp; B&lt;/h2&gt;"),
              std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_EQ(numberedHeadings(html).size(), 3u);
    EXPECT_NE(html.find("<b>Observações:</b> linha 1<br>linha &lt;2&gt;</div>"), std::string::npos);
    EXPECT_EQ(LoadReportHTML::escape("a'é&\""), "a'é&amp;&quot;");

    // Blank fields: a dash, the interface, the issuer's name, no observations.
    run.interface = "enp3s0";
    const std::string blank = LoadReportHTML::make(run, {}, {" ", "", "\n", " \n "}, {}, identity, issued);
    EXPECT_NE(blank.find("Cliente</div><div class=\"value\">—"), std::string::npos);
    EXPECT_NE(blank.find("Local</div><div class=\"value\">enp3s0"), std::string::npos);
    EXPECT_NE(blank.find("Equipe técnica</div><div class=\"value\">Eu &lt;script&gt;"), std::string::npos);
    EXPECT_EQ(blank.find("class=\"obs\""), std::string::npos);
}

// Stopped while measuring the peaks: no score, no grade, no "1.000 conexões"
// in the title and no connections in the method.
TEST(LoadReportHTML, ACalibrationStopIsReportedAsSuch) {
    LoadRunSummary run = testing::bareRun();
    run.endReason = LoadEndReason::user;
    run.peakLevel = 1000;
    run.peakDownloadMbps = 900;
    run.peakUploadMbps = 800;
    for (int i = 0; i < 3; ++i) {
        LoadSample s;
        s.t = i;
        s.stage = LoadStage::peakDownload;
        run.samples.push_back(s);
    }
    const LoadAnalysis analysis = LoadAnalysis::analyze(run);
    const std::string html =
        LoadReportHTML::make(run, analysis, {}, {}, std::nullopt, std::nullopt, LoadReportIdentity::standard(), issued);
    EXPECT_NE(html.find("<h1>Teste de carga interrompido durante a calibração"), std::string::npos);
    EXPECT_EQ(html.find("1.000 conexões"), std::string::npos);
    EXPECT_NE(html.find("Interrompido durante a calibração: sem nota"), std::string::npos);
    EXPECT_EQ(html.find("Como a nota foi calculada"), std::string::npos);
    EXPECT_EQ(html.find("<svg"), std::string::npos);  // no score ring
    EXPECT_EQ(html.find("abriu conexões em degraus"), std::string::npos);
    EXPECT_NE(html.find("interrompido durante a calibração, antes de abrir as conexões de carga"), std::string::npos);
    EXPECT_EQ(html.find(">Ruptura</div><div class=\"hv\">não houve"), std::string::npos);
    EXPECT_NE(html.find(">Ruptura</div><div class=\"hv\">—"), std::string::npos);
    // Nothing was judged: the tiles carry no grade colour, and no connection was opened.
    const std::string tiles = LoadReportSections::highlights(run, analysis);
    EXPECT_EQ(tiles.find("#1f8f4e"), std::string::npos) << tiles;
    EXPECT_EQ(tiles.find("#c0392b"), std::string::npos) << tiles;
    EXPECT_NE(tiles.find(">Pico de abertas</div><div class=\"hv\">— <span></span>"), std::string::npos) << tiles;

    // Stopped while measuring the upload, with a fill asked for: the method and
    // the title say only what ran.
    run.backgroundPercent = 80;
    run.peakUploadMbps.reset();
    const LoadAnalysis upload = LoadAnalysis::analyze(run);
    const std::string stopped =
        LoadReportHTML::make(run, upload, {}, {}, std::nullopt, std::nullopt, LoadReportIdentity::standard(), issued);
    EXPECT_EQ(stopped.find("manteve a rede"), std::string::npos);
    EXPECT_EQ(stopped.find("rede no limite"), std::string::npos);
    EXPECT_NE(stopped.find("a velocidade máxima de download entre os dois."), std::string::npos);
    EXPECT_EQ(stopped.find("de download e de upload"), std::string::npos);
}

// Arrows and units stay with their numbers; headings with their leads.
TEST(LoadReportHTML, ArrowsAndHeadingsAreKeptWithWhatFollows) {
    LoadRunSummary run = testing::fullRun();
    run.peakDownloadMbps = 956;
    run.peakUploadMbps = 954;
    const std::string html = LoadReportHTML::make(run, LoadAnalysis::analyze(run), {}, {}, std::nullopt, std::nullopt,
                                                  LoadReportIdentity::standard(), issued);
    EXPECT_EQ(html.find("↓ "), std::string::npos);
    EXPECT_EQ(html.find("↑ "), std::string::npos);
    EXPECT_EQ(html.find(" Mbps"), std::string::npos);
    EXPECT_NE(html.find("↓&nbsp;956"), std::string::npos);
    EXPECT_NE(
        html.find(
            "<div class=\"head\"><h2 class=\"num first\"><span>2</span>Resultado da análise</h2><p class=\"lead\">"),
        std::string::npos);
    EXPECT_EQ(html.find("break-before:page"), std::string::npos);
}

TEST(LoadReportHTML, NumberSectionsStopsAtAnUnclosedSpan) {
    EXPECT_EQ(LoadReportHTML::numberSections("<p>nada</p>"), "<p>nada</p>");
    EXPECT_EQ(LoadReportHTML::numberSections("<h2 class=\"num\"><span>7</span>a<h2 class=\"num\"><span>7"),
              "<h2 class=\"num\"><span>1</span>a<h2 class=\"num\"><span>7");
    EXPECT_EQ(LoadReportHTML::uniqued({"a", "b", "a", "c", "b"}), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(LoadReportSections, RingDrawsTheScoreAsAnArc) {
    EXPECT_NE(LoadReportSections::ring(87, "#5a9e2f", false).find("stroke-dasharray=\"251.45 289.03\""),
              std::string::npos);
    const std::string zero = LoadReportSections::ring(0, "#c0392b", true);
    EXPECT_NE(zero.find("stroke-dasharray=\"0.00 289.03\""), std::string::npos);
    EXPECT_NE(zero.find(">no limite</text>"), std::string::npos);
}

TEST(LoadReportSections, DropsListEightThenCountTheRest) {
    LoadRateStats down;
    LoadRateStats up;
    up.direction = load::LoadStreamDirection::upload;
    for (int i = 0; i < 11; ++i) {
        auto& stats = i % 2 == 0 ? down : up;
        stats.drops.push_back({static_cast<double>(100 - i * 5), static_cast<double>(103 - i * 5), 1.5, 2});
    }
    const std::string eleven = LoadReportSections::drops({down, up});
    EXPECT_NE(eleven.find("; e mais 3.</p>"), std::string::npos) << eleven;
    EXPECT_NE(eleven.find("</b> Download de 0:50 a 0:53 (mínimo 1,50 Mbps); Upload de 0:55"), std::string::npos)
        << eleven;  // earliest first
    down.drops.resize(4);
    up.drops.resize(4);
    const std::string eight = LoadReportSections::drops({down, up});
    EXPECT_EQ(eight.find("e mais"), std::string::npos);
    EXPECT_EQ(eight.substr(eight.size() - 6), ").</p>");
    EXPECT_EQ(LoadReportSections::drops({}), "");
}

TEST(LoadReportSections, EchoIntervalFollowsTheLoadStageMedian) {
    LoadRunSummary run;
    EXPECT_EQ(LoadReportSections::echoIntervalMs(run), 20);  // no load samples: 50 a second
    auto withMedian = [](std::int64_t sent) {
        LoadRunSummary r;
        for (std::int64_t s : {sent - 1, sent, sent + 1}) {
            LoadSample sample;
            sample.stage = LoadStage::load;
            sample.echoSent = s;
            r.samples.push_back(sample);
        }
        LoadSample filling;
        filling.stage = LoadStage::filling;
        filling.echoSent = 1;
        r.samples.push_back(filling);
        return r;
    };
    EXPECT_EQ(LoadReportSections::echoIntervalMs(withMedian(50)), 20);
    EXPECT_EQ(LoadReportSections::echoIntervalMs(withMedian(1500)), 0);
    EXPECT_EQ(LoadReportSections::echoIntervalMs(withMedian(1)), 1000);
}

TEST(LoadReportSections, TimelineClosesTheSectionAfterTheFirstFigure) {
    const std::string one = LoadReportSections::timeline({{"A", "a", "x"}});
    EXPECT_EQ(one.substr(one.size() - 19), "</figure></section>");
    const std::string four =
        LoadReportSections::timeline({{"A", "a", "x"}, {"B", "b", "x"}, {"C", "c", "x"}, {"D", "d", "x"}});
    const size_t closed = four.find("</section>");
    EXPECT_LT(closed, four.find("<b>Gráfico 2.</b>"));
    EXPECT_NE(four.find("<b>Gráfico 4.</b> d</figcaption>"), std::string::npos);
    EXPECT_NE(four.find("base64,eA==\""), std::string::npos);
}

}  // namespace
}  // namespace kestrava
