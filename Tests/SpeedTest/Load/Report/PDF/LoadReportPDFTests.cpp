#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Summary/RunRecords.hpp"
#include "SpeedTest/Load/Report/LoadReportHTML.hpp"
#include "SpeedTest/Load/Report/LoadReportIdentity.hpp"
#include "SpeedTest/Load/Report/PDF/LoadReportPDF.hpp"
#include "SpeedTest/Load/Report/PDF/ReportPDFSupport.hpp"
#include "Support/TempFolder.hpp"

#include <QImage>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>

namespace kestrava {
namespace {

QImage decoded(const LoadReportChart& chart) {
    return QImage::fromData(reinterpret_cast<const uchar*>(chart.png.data()), static_cast<int>(chart.png.size()),
                            "PNG");
}

// A second of the peak measurement and one of load: too little for a path,
// so the marks come from the events.
LoadRunSummary runWithoutPath() {
    LoadRunSummary run = testing::bareRun();
    for (int i = 0; i < 2; ++i) {
        LoadSample s;
        s.t = i;
        s.stage = i == 0 ? LoadStage::peakDownload : LoadStage::load;
        s.level = i == 0 ? 0 : 1000;
        s.active = i == 0 ? 0 : 300;
        run.samples.push_back(s);
    }
    run.events = {LoadEvent(1, LoadEvent::Kind::stable, "Sustentado.")};
    return run;
}

TEST(LoadReportPDF, TimelineFiguresFollowTheRun) {
    test::reportApp();
    LoadRunSummary run = testing::fullRun();
    std::vector<LoadReportChart> charts = LoadReportPDF::charts(run);
    ASSERT_EQ(charts.size(), 3u);  // no second with failures
    EXPECT_EQ(charts[0].title, "Conexões abertas");
    EXPECT_NE(charts[0].caption.find("pelo caminho da carga"), std::string::npos);
    EXPECT_EQ(charts[1].title, "Latência");
    EXPECT_EQ(charts[2].title, "Vazão");
    EXPECT_EQ(charts[2].caption,
              "Recebido e enviado por este computador; tracejado: o pico medido antes das conexões.");
    for (const LoadReportChart& chart : charts) {
        const QImage image = decoded(chart);
        EXPECT_EQ(image.width(), 1620) << chart.title;
        EXPECT_EQ(image.height(), 495) << chart.title;  // (190 + 8) × 2.5
        EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white)) << chart.title;
    }

    run.samples[3].failures.refused = 2;
    run.settings.mode = LoadModeChoice::churn;
    charts = LoadReportPDF::charts(run);
    ASSERT_EQ(charts.size(), 4u);
    EXPECT_EQ(charts[0].title, "Conexões por segundo");
    EXPECT_EQ(charts[3].title, "Falhas por segundo");

    const std::vector<LoadReportChart> plain = LoadReportPDF::charts(runWithoutPath());
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(runWithoutPath().loadPath().has_value());
    EXPECT_NE(plain[0].caption.find("níveis sustentados (verde)"), std::string::npos) << plain[0].caption;

    // Stopped during calibration: the latency and speed figures, no connections chart.
    LoadRunSummary calibration = runWithoutPath();
    calibration.samples[1].stage = LoadStage::peakUpload;
    calibration.samples[1].level = 0;
    calibration.samples[1].active = 0;
    const auto calibrationCharts = LoadReportPDF::charts(calibration);
    ASSERT_EQ(calibrationCharts.size(), 2u);
    EXPECT_EQ(calibrationCharts[0].title, "Latência");

    run.samples.resize(1);
    EXPECT_TRUE(LoadReportPDF::charts(run).empty());
}

TEST(LoadReportPDF, PathAndMapFiguresNeedTwoStepsOrNodes) {
    test::reportApp();
    LoadRunSummary run = testing::fullRun();
    LoadAnalysis analysis = LoadAnalysis::analyze(run);
    ASSERT_TRUE(analysis.path.has_value());
    ASSERT_GE(analysis.path->levels.size(), 2u);
    const auto path = LoadReportPDF::pathChart(analysis);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->title, "Saúde por degrau");
    EXPECT_EQ(decoded(*path).size(), QSize(1620, 395));  // (150 + 8) × 2.5
    analysis.path->levels.resize(1);
    EXPECT_FALSE(LoadReportPDF::pathChart(analysis).has_value());

    const auto map = LoadReportPDF::mapFigure(run);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->title, "Mapa da rede");
    EXPECT_EQ(map->caption, run.pathMap->summaryLine());
    EXPECT_EQ(decoded(*map).size(), QSize(1620, 340));  // (128 + 8) × 2.5
    run.pathMap->nodes.resize(1);
    EXPECT_FALSE(LoadReportPDF::mapFigure(run).has_value());
}

TEST(LoadReportPDF, MakesTheWholeReportWithEveryFigureAtFullResolution) {
    test::reportApp();
    LoadRunSummary run = testing::fullRun();
    run.samples[3].failures.refused = 2;
    const LoadAnalysis analysis = LoadAnalysis::analyze(run);
    const LoadReportInfo info{"Cliente \"A\" & <B>", "Sala 3", "", "Primeira linha\nSegunda linha"};

    std::optional<LoadReportPDF::Result> result;
    int ticks = 0;
    QObject owner;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    LoadReportPDF::make(run, analysis, info, LoadReportIdentity::standard(), &owner,
                        [&](LoadReportPDF::Result r) { result = std::move(r); });
    test::spinUntil([&] { return result.has_value(); });
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<QByteArray>(*result)) << std::get<LoadReportError>(*result).description();
    EXPECT_GT(ticks, 0);

    testing::TempFolder folder;
    const auto file = folder / "laudo.pdf";
    const QByteArray& pdf = std::get<QByteArray>(*result);
    std::ofstream(file, std::ios::binary).write(pdf.constData(), pdf.size());
    const std::string info_ = test::run("pdfinfo '" + file.string() + "'");
    EXPECT_NE(info_.find("(A4)"), std::string::npos) << info_;
    EXPECT_TRUE(std::regex_search(info_, std::regex("Title: +Laudo de teste de carga\n"))) << info_;
    EXPECT_TRUE(std::regex_search(info_, std::regex("Author: +Kestrava\n"))) << info_;

    const std::string text = test::run("pdftotext '" + file.string() + "' -");
    EXPECT_NE(text.find("Cliente \"A\" & <B>"), std::string::npos) << text;
    EXPECT_NE(text.find("Caminho da carga"), std::string::npos);
    EXPECT_NE(text.find("Linha do tempo"), std::string::npos);
    EXPECT_NE(text.find("Glossário"), std::string::npos);

    // Four timeline charts, the path chart and the map, each 1620 px wide.
    const std::string images = test::run("pdfimages -list '" + file.string() + "'");
    const std::regex row("\n +[0-9]+ +[0-9]+ +(image|smask) +([0-9]+) +([0-9]+) ");
    int wide = 0;
    for (auto it = std::sregex_iterator(images.begin(), images.end(), row); it != std::sregex_iterator(); ++it) {
        if ((*it)[1] == "image" && std::stoi((*it)[2]) == 1620) ++wide;
    }
    EXPECT_EQ(wide, 6) << images;
}

TEST(LoadReportPDF, ADocumentAboveTwoMegabytesStillPrints) {
    test::reportApp();
    const LoadRunSummary run = testing::fullRun();
    std::vector<LoadReportChart> charts = LoadReportPDF::charts(run);
    ASSERT_FALSE(charts.empty());
    // Noise does not compress: each figure is then well over half a megabyte.
    QImage noise(1620, 495, QImage::Format_RGB32);
    std::uint32_t seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) line[x] = (seed = seed * 1664525u + 1013904223u) | 0xff000000u;
    }
    for (LoadReportChart& chart : charts) chart.png = *LoadReportPDF::png(noise, LoadReportPDF::timelineHeight);
    const std::string html =
        LoadReportHTML::make(run, LoadAnalysis::analyze(run), {}, charts, std::nullopt, std::nullopt,
                             LoadReportIdentity::standard(), std::chrono::system_clock::now());
    ASSERT_GT(html.size(), 2u * 1024 * 1024);

    std::optional<LoadReportPDF::Result> result;
    LoadReportPDF::printHTML(html, nullptr, [&](LoadReportPDF::Result r) { result = std::move(r); });
    test::spinUntil([&] { return result.has_value(); });
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<QByteArray>(*result)) << std::get<LoadReportError>(*result).description();
    testing::TempFolder folder;
    const auto file = folder / "grande.pdf";
    const QByteArray& pdf = std::get<QByteArray>(*result);
    std::ofstream(file, std::ios::binary).write(pdf.constData(), pdf.size());
    const std::string images = test::run("pdfimages -list '" + file.string() + "'");
    EXPECT_TRUE(std::regex_search(images, std::regex("image +1620 +495 "))) << images;
}

TEST(LoadReportPDF, ADestroyedOwnerAbandonsItsReport) {
    test::reportApp();
    const LoadRunSummary run = testing::fullRun();
    const LoadAnalysis analysis = LoadAnalysis::analyze(run);
    bool abandonedCalled = false;
    auto owner = std::make_unique<QObject>();
    LoadReportPDF::make(run, analysis, {}, LoadReportIdentity::standard(), owner.get(),
                        [&](LoadReportPDF::Result) { abandonedCalled = true; });
    owner.reset();
    std::optional<LoadReportPDF::Result> other;
    LoadReportPDF::make(run, analysis, {}, LoadReportIdentity::standard(), nullptr,
                        [&](LoadReportPDF::Result r) { other = std::move(r); });
    test::spinUntil([&] { return other.has_value(); });
    ASSERT_TRUE(other.has_value());
    EXPECT_TRUE(std::holds_alternative<QByteArray>(*other));
    EXPECT_FALSE(abandonedCalled);
}

}  // namespace
}  // namespace kestrava
