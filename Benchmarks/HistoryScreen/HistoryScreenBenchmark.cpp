// The history screen over 2,000 stored tests; each figure is the median of
// 50 rounds, reported with its share of a 16 ms frame.
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "DesignSystem/Charts/ChartView.hpp"
#include "DesignSystem/Desktop/ScriptedSaveDialog.hpp"
#include "DesignSystem/Runtime/QtMainExecutor.hpp"
#include "FrameMedian.hpp"
#include "OffscreenMain.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "SpeedTest/Views/History/HistoryChartCard.hpp"
#include "SpeedTest/Views/History/SpeedHistoryView.hpp"

namespace kestrava {
namespace {

using R = SpeedTestResult;
constexpr int rounds = 50;

R::Transfer transfer(double mbps) {
    R::Transfer t;
    t.mbps = mbps;
    t.bytes = 1000;
    t.seconds = 10;
    t.measuredSeconds = 7;
    t.connections = 4;
    t.loadedLatencyMs = 30;
    t.loadedLatencyMeanMs = 28;
    return t;
}

R result(int n) {
    Uuid id = Uuid::random();
    const bool lan = n % 3 == 0;
    R::InterfaceInfo iface(lan ? "wlan0" : "eth0", lan ? "Wi-Fi" : "Ethernet",
                           lan ? InterfaceKind::wifi : InterfaceKind::ethernet, IPv4Address(192, 168, 0, 5),
                           1'000'000'000ull, 1500);
    R::IdleLatency idle{10.0 + n % 7, 11.0, 1.0 + n % 3, 20, std::nullopt};
    std::optional<R::LANInfo> info;
    if (lan) info = R::LANInfo{IPv4Address(192, 168, 0, 10), 3001, false, std::string("nginx")};
    return R(id, R::Date(std::chrono::seconds(1772892309 - n * 1800)),
             lan ? SpeedTestKind::lan : SpeedTestKind::internet, iface, idle, transfer(100 + n % 500),
             transfer(40 + n % 200), {}, std::nullopt, info, std::nullopt, 10, {});
}

struct Screen {
    std::filesystem::path folder;
    QtMainExecutor main;
    std::unique_ptr<SpeedHistory> history;
    ScriptedSaveDialog dialog;

    Screen() {
        std::random_device rd;
        folder = std::filesystem::temp_directory_path() / ("kestrava-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(folder);
        history = std::make_unique<SpeedHistory>(folder, SpeedHistory::filename, SpeedHistory::archiveFilename, main);
        bool loaded = false;
        history->loadIfNeeded([&] { loaded = true; });
        while (!loaded) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (int n = SpeedHistory::limit - 1; n >= 0; --n) history->add(result(n));
        while (history->results().size() < SpeedHistory::limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        history->waitForFileWork();
        QCoreApplication::processEvents();
    }
    ~Screen() {
        history->waitForFileWork();
        QCoreApplication::processEvents();
        history.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Screen& screen() {
    static Screen s;
    return s;
}

template <class Round>
void measure(benchmark::State& state, Round round) {
    bench::frameMedian(state, rounds, round);
}

void layOut(QWidget& w) {
    w.resize(1100, 1400);
    w.show();
    QCoreApplication::sendPostedEvents();
    QImage image(w.size(), QImage::Format_ARGB32);
    w.render(&image);
}

void Opening(benchmark::State& state) {
    auto& s = screen();
    measure(state, [&](int) {
        SpeedHistoryView view(*s.history, s.dialog);
        layOut(view);
    });
}

void FilterChange(benchmark::State& state) {
    auto& s = screen();
    SpeedHistoryView view(*s.history, s.dialog);
    layOut(view);
    measure(state, [&](int i) {
        view.setKindFilter(i % 2 ? HistoryFilter::Kind::lan : HistoryFilter::Kind::all);
        QCoreApplication::sendPostedEvents();
    });
}

void Sort(benchmark::State& state) {
    auto& s = screen();
    SpeedHistoryView view(*s.history, s.dialog);
    layOut(view);
    measure(state, [&](int i) {
        view.sortBy(i % 2 ? HistorySort::Column::download : HistorySort::Column::ping);
        QCoreApplication::sendPostedEvents();
    });
}

void ChartRedraw(benchmark::State& state) {
    auto& s = screen();
    HistoryChartCard card;
    card.resize(1000, 280);
    card.setResults(s.history->results());
    QImage image(card.chart()->size().expandedTo(QSize(900, 200)), QImage::Format_ARGB32);
    measure(state, [&](int) {
        card.setResults(s.history->results());
        QPainter painter(&image);
        card.chart()->render(&painter);
    });
}

BENCHMARK(Opening)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FilterChange)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Sort)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ChartRedraw)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrava

int main(int argc, char** argv) { return kestrava::bench::runInOffscreenApplication(argc, argv); }
