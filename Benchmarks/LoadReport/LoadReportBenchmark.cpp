// The report of a 30-minute load run, every section present, from the record
// to the PDF on disk. Figures: total, the page print's and the footer pass's
// shares, the PDF's size and the longest gap of a 10 ms timer meanwhile (the
// target: no main-thread stall above 100 ms).
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"
#include "SpeedTest/Load/LoadRun/Throughput/LoadRateStats.hpp"
#include "SpeedTest/Load/Report/LoadReportHTML.hpp"
#include "SpeedTest/Load/Report/PDF/LoadReportPDF.hpp"
#include "SpeedTest/Load/Report/PDF/LoadReportPrinter.hpp"

namespace kestrava {
namespace {

constexpr int seconds = 1800;

// Fill for 30 s, then steps of 500 connections every 60 s; latency, failures
// and throughput worsen with the level, with a few drops on the way.
LoadRunSummary thirtyMinutes() {
    LoadRunSummary r;
    r.date = LoadRunSummary::Date(std::chrono::seconds(1'767'225'600));
    r.probe = LoadRunSummary::ProbeInfo("Sala", "1.2.0", "Linux", 8, "CPU", {}, IPv4Address(10, 0, 0, 3), 47474);
    r.duration = seconds;
    r.interface = "eth0";
    r.settings = LoadSettings::normal(15000);
    r.settings.rampStep = 500;
    r.settings.rampEverySeconds = 60;
    r.endReason = LoadEndReason::time;
    for (int i = 0; i < seconds; ++i) {
        LoadSample s;
        s.t = i;
        s.stage = i < 30 ? LoadStage::filling : LoadStage::load;
        const std::int64_t step = i < 30 ? 0 : (i - 30) / 60 + 1;
        s.level = step * 500;
        s.active = s.level - step;
        s.probeActive = s.active;
        s.attempts = static_cast<double>(s.level) / 10;
        s.accepted = s.attempts;
        s.responses = s.attempts * 4;
        const bool drop = i % 240 > 230;
        s.rxMbps = drop ? 150 : 700 - step * 4.0 + i % 7;
        s.txMbps = drop ? 90 : 600 - step * 3.0 + i % 5;
        s.backgroundRxMbps = s.rxMbps;
        s.backgroundTxMbps = s.txMbps;
        s.echoMs = 2 + step * 0.8;
        s.echoP95Ms = 3 + step * 1.5 + (i % 11);
        s.echoSent = 20;
        s.echoLost = step > 20 && i % 9 == 0 ? 1 : 0;
        s.connectMs = load::LatencySummary{100, 0.4, 1, 1, 2, 2 + step * 0.2, 3 + step * 0.3, 9};
        s.responseMs = load::LatencySummary{400, 0.5, 2, 2, 4, 4 + step * 0.5, 6.0 + static_cast<double>(step), 30};
        s.failures.refused = step > 18 ? static_cast<std::uint64_t>(step - 18) : 0;
        s.failures.reset = step > 22 && i % 3 == 0 ? 2 : 0;
        s.probeCPU = 20 + step;
        s.macCPU = 30 + step;
        r.samples.push_back(s);
        r.attempts += static_cast<std::uint64_t>(s.attempts);
        r.accepted += static_cast<std::uint64_t>(s.accepted);
        r.failures.refused += s.failures.refused;
        r.failures.reset += s.failures.reset;
        if (i >= 30 && (i - 30) % 60 == 0) {
            r.events.emplace_back(i, LoadEvent::Kind::step, "Rampa: " + std::to_string(s.level) + " conexões.");
        }
    }
    r.peakLevel = r.samples.back().level;
    r.peakActive = r.samples.back().active;
    r.maxStableLevel = 9000;
    r.idleEchoMs = 0.6;
    r.typicalEchoP95Ms = 12;
    r.worstEchoP95Ms = 60;
    r.echoLossPercent = 0.4;
    r.typicalResponseP50Ms = 3;
    r.typicalResponseP95Ms = 9;
    r.worstResponseP99Ms = 40;
    r.typicalConnectP95Ms = 4;
    r.probeCPUAverage = 35;
    r.probeCPUPeak = 50;
    r.macCPUPeak = 60;
    r.peakDownloadMbps = 900;
    r.peakUploadMbps = 800;
    r.backgroundPercent = 80;
    r.backgroundTargetRxMbps = 720;
    r.backgroundTargetTxMbps = 640;
    r.referenceLatencyMs = 2.5;
    r.meanRxMbpsUnderLoad = 640;
    r.meanTxMbpsUnderLoad = 540;
    r.downloadStats = LoadRateStats::make(r.samples, load::LoadStreamDirection::download, 720, 900);
    r.uploadStats = LoadRateStats::make(r.samples, load::LoadStreamDirection::upload, 640, 800);
    r.pathData = LoadPathData::make(r.samples, std::nullopt, r.settings.mode, true, true);
    PathMap map;
    map.date = r.date;
    map.probeName = "Sala";
    map.nodes = {{0, PathMap::NodeKind::mac, "Este computador", std::nullopt, "10.0.0.2", {{"Placa", "eth0"}}, false},
                 {1, PathMap::NodeKind::router, "Roteador", std::nullopt, "10.0.0.1", {}, false},
                 {2, PathMap::NodeKind::probe, "PC do Probe", "Sala", "10.0.0.3", {}, false}};
    map.segments = {{0, PathMap::Medium::cable, "Rede com fio", "1 Gbps", {}, Quality::good, std::nullopt, false},
                    {1, PathMap::Medium::cable, "Rede com fio", "1 Gbps", {}, Quality::good, std::nullopt, false}};
    map.findings = {"Tudo no cabo."};
    r.pathMap = map;
    return r;
}

double msSince(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

// Ticks a 10 ms timer and keeps the longest gap between two ticks.
struct StallWatch {
    QTimer timer;
    QElapsedTimer since;
    double longestMs = 0;
    StallWatch() {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestMs = std::max(longestMs, msSince(since));
            since.restart();
        });
        since.start();
        timer.start(10);
    }
};

void spin(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void ReportToDisk(benchmark::State& state) {
    const LoadRunSummary run = thirtyMinutes();
    const LoadReportInfo info{"Cliente", "Sala 3", "Equipe", "Observação\nde duas linhas"};
    const auto file = std::filesystem::temp_directory_path() / "kestrava-bench-report.pdf";
    // One warm-up: the web engine's first start is not the report's cost.
    {
        std::optional<LoadReportPDF::Result> warm;
        LoadReportPDF::printHTML("<p>ok</p>", nullptr, [&](LoadReportPDF::Result r) { warm = std::move(r); });
        spin([&] { return warm.has_value(); });
    }
    for (auto _ : state) {
        // End to end, as the report sheet asks for it, with the timer ticking.
        auto watch = std::make_unique<StallWatch>();
        QElapsedTimer total;
        total.start();
        const LoadAnalysis analysis = LoadAnalysis::analyze(run);
        std::optional<LoadReportPDF::Result> result;
        LoadReportPDF::make(run, analysis, info, LoadReportIdentity::standard(), nullptr,
                            [&](LoadReportPDF::Result r) { result = std::move(r); });
        spin([&] { return result.has_value(); });
        const auto* pdf = std::get_if<QByteArray>(&*result);
        if (pdf == nullptr) {
            state.SkipWithError(std::get<LoadReportError>(*result).description().c_str());
            return;
        }
        std::ofstream(file, std::ios::binary).write(pdf->constData(), pdf->size());
        const double totalMs = msSince(total);
        const double stallMs = watch->longestMs;
        watch.reset();

        // The same steps one by one, for their shares.
        QElapsedTimer step;
        step.start();
        const std::string html = LoadReportHTML::make(run, LoadAnalysis::analyze(run), info, LoadReportPDF::charts(run),
                                                      LoadReportPDF::pathChart(analysis), LoadReportPDF::mapFigure(run),
                                                      LoadReportIdentity::standard(), std::chrono::system_clock::now());
        const double documentMs = msSince(step);
        step.restart();
        std::optional<LoadReportPDF::Result> printed;
        LoadReportPDF::printHTML(html, nullptr, [&](LoadReportPDF::Result r) { printed = std::move(r); });
        spin([&] { return printed.has_value(); });
        const double printMs = msSince(step);
        step.restart();
        const auto stamped = LoadReportPDF::stampFooter(std::get<QByteArray>(*printed), LoadReportIdentity::standard(),
                                                        LoadReportPDF::title);
        const double footerMs = msSince(step);
        const double parts = documentMs + printMs + footerMs;

        state.counters["total_ms"] = totalMs;
        state.counters["document_ms"] = documentMs;
        state.counters["print_share"] = printMs / parts;
        state.counters["footer_share"] = footerMs / parts;
        state.counters["html_MB"] = static_cast<double>(html.size()) / 1e6;
        state.counters["pdf_MB"] = static_cast<double>(pdf->size()) / 1e6;
        state.counters["longest_stall_ms"] = stallMs;
        benchmark::DoNotOptimize(stamped);
    }
    std::filesystem::remove(file);
}

BENCHMARK(ReportToDisk)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrava

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kestrava::LoadReportPrinter::registerScheme();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
