// The load dashboard over a run of 7,201 samples; each figure is the median
// of 50 rounds, reported with its share of a 16 ms frame.
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "DesignSystem/Runtime/QtMainExecutor.hpp"
#include "DesignSystem/Typography.hpp"
#include "FrameMedian.hpp"
#include "OffscreenMain.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Load/LoadHistory/LoadHistory.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/LoadChartView.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadDashboard.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadTimelineCard.hpp"

namespace kestrava {
namespace {

constexpr int rounds = 50;
constexpr int sampleCount = 7201;

// Two hours of a ramp: every series of the four charts has a value in every second.
LoadRunSummary longRun() {
    LoadRunSummary run;
    run.settings.stopOnLatency = true;
    run.settings.latencyMs = 60;
    run.referenceLatencyMs = 12;
    run.peakDownloadMbps = 940;
    run.peakUploadMbps = 480;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(0, 1);
    for (int t = 0; t < sampleCount; ++t) {
        LoadSample s;
        s.t = t;
        s.level = 100 * (1 + t / 60);
        s.active = s.level - static_cast<std::int64_t>(noise(random) * 20);
        s.probeActive = s.active - 3;
        s.opening = 10;
        s.attempts = 100 + noise(random) * 10;
        s.failures.refused = t % 13 == 0 ? 4 : 0;
        s.failures.reset = t % 29 == 0 ? 2 : 0;
        s.rxMbps = 600 + noise(random) * 300;
        s.txMbps = 200 + noise(random) * 200;
        s.echoMs = 12 + noise(random) * 20;
        s.echoP95Ms = *s.echoMs + 8;
        s.connectMs = load::LatencySummary{.p50Ms = 2, .p95Ms = 4 + noise(random) * 3, .p99Ms = 9};
        s.responseMs = load::LatencySummary{.p50Ms = 5, .p95Ms = 11 + noise(random) * 5, .p99Ms = 20};
        run.samples.push_back(s);
    }
    for (int t = 600; t < sampleCount; t += 600) run.events.emplace_back(t, LoadEvent::Kind::stable, "Estável");
    run.events.emplace_back(7000, LoadEvent::Kind::breach, "Ruptura");
    return run;
}

struct Screen {
    std::filesystem::path folder;
    QtMainExecutor main;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<LoadHistory> history;
    std::unique_ptr<LoadTestModel> model;
    std::unique_ptr<LoadDashboard> dashboard;
    LoadRunSummary run = longRun();

    Screen() {
        std::random_device rd;
        folder = std::filesystem::temp_directory_path() / ("kestrava-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(folder);
        defaults = std::make_unique<UserDefaults>(folder / "defaults.json");
        history = std::make_unique<LoadHistory>(folder, LoadHistory::filename, main);
        model = std::make_unique<LoadTestModel>(*history, *defaults, main);
        while (!history->isLoaded()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        dashboard = std::make_unique<LoadDashboard>(*model);
        model->showSummary(run);
        dashboard->setWindow(LoadChartWindow::all);
        dashboard->resize(1100, 2000);
        dashboard->show();
        QCoreApplication::processEvents();
    }
    ~Screen() {
        dashboard.reset();
        model.reset();
        history->waitForFileWork();
        history.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Made at first use, gone before the application.
std::unique_ptr<Screen> theScreen;

Screen& screen() {
    if (!theScreen) theScreen = std::make_unique<Screen>();
    return *theScreen;
}

template <class Round>
void measure(benchmark::State& state, Round round) {
    bench::frameMedian(state, rounds, round);
}

// The timeline card painted whole, as a window repaint does.
void paintCharts(Screen& s, QImage& image) {
    QPainter painter(&image);
    s.dashboard->timelineCard()->render(&painter);
}

void Repaint(benchmark::State& state) {
    auto& s = screen();
    QImage image(s.dashboard->timelineCard()->size(), QImage::Format_ARGB32_Premultiplied);
    measure(state, [&](int) { paintCharts(s, image); });
    state.counters["samples"] = static_cast<double>(s.dashboard->chartedSamples());
}

// A run reopened: the four chart models made again from every sample, then painted.
void NewRun(benchmark::State& state) {
    auto& s = screen();
    QImage image(s.dashboard->timelineCard()->size(), QImage::Format_ARGB32_Premultiplied);
    LoadRunSummary other = s.run;
    other.id = Uuid::random();
    measure(state, [&](int i) {
        s.model->showSummary(i % 2 ? s.run : other);
        s.dashboard->refresh();
        paintCharts(s, image);
    });
}

// One chart alone: connections, latency, failures, throughput.
void PaintEach(benchmark::State& state) {
    auto& s = screen();
    const int which = static_cast<int>(state.range(0));
    auto* view = s.dashboard->timelineCard()->chart(static_cast<LoadTimelineCard::Chart>(which));
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    measure(state, [&](int) {
        QPainter painter(&image);
        view->render(&painter);
    });
}

BENCHMARK(PaintEach)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);
// The window picked again: the charts cut to 30 minutes, then the whole run.
void WindowSwitch(benchmark::State& state) {
    auto& s = screen();
    QImage image(s.dashboard->timelineCard()->size(), QImage::Format_ARGB32_Premultiplied);
    measure(state, [&](int i) {
        s.dashboard->setWindow(i % 2 ? LoadChartWindow::all : LoadChartWindow::thirtyMinutes);
        paintCharts(s, image);
    });
    s.dashboard->setWindow(LoadChartWindow::all);
}

BENCHMARK(Repaint)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(NewRun)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowSwitch)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrava

int main(int argc, char** argv) {
    return kestrava::bench::runInOffscreenApplication(
        argc, argv,
        [] {
            kestrava::Typography::ensureLoaded();
            kestrava::Typography::applyToApplication();
        },
        [] { kestrava::theScreen.reset(); });
}
