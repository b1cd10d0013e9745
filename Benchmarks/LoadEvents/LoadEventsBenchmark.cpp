// The events card over long runs; each figure is the median of 50 rounds,
// reported with its share of a 16 ms frame.
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "FrameMedian.hpp"
#include "OffscreenMain.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadEventsCard.hpp"

namespace kestrava {
namespace {

constexpr int rounds = 50;

// A ramp's events: steps, sustained levels, a warning now and then with a
// text long enough to wrap.
std::vector<LoadEvent> events(int count, int salt) {
    std::vector<LoadEvent> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = i * 2.0 + salt;
        switch (i % 4) {
        case 0:
            list.emplace_back(t, LoadEvent::Kind::step, "Subindo para " + std::to_string(100 * (i + 1)) + " conexões");
            break;
        case 1:
            list.emplace_back(t, LoadEvent::Kind::stable, std::to_string(100 * i) + " conexões sustentadas sem falhas");
            break;
        case 2: list.emplace_back(t, LoadEvent::Kind::info, "Nível " + std::to_string(i) + " mantido"); break;
        default:
            list.emplace_back(t, LoadEvent::Kind::warning,
                              "Latência subiu para " + std::to_string(40 + i % 50) +
                                  " ms com a rede cheia, acima do limite escolhido para este teste de carga; o "
                                  "nível segue enquanto a perda não passar do limite");
        }
    }
    return list;
}

void frame(LoadEventsCard& card, QImage& image) {
    QCoreApplication::sendPostedEvents();
    card.render(&image);
}

void NewEventAtThousand(benchmark::State& state) {
    LoadEventsCard card;
    card.resize(900, 400);
    card.show();
    auto list = events(1000, 0);
    card.setEvents(list);
    QImage image(card.size(), QImage::Format_ARGB32);
    frame(card, image);
    const auto extra = events(rounds, 1);
    bench::frameMedian(state, rounds, [&](int i) {
        list.push_back(extra[static_cast<std::size_t>(i)]);
        card.setEvents(list);
        frame(card, image);
    });
}

void StoredThreeThousandShown(benchmark::State& state) {
    LoadEventsCard card;
    card.resize(900, 400);
    card.show();
    // Two different runs in turn, so every round lists a whole run afresh.
    const auto a = events(3000, 0);
    const auto b = events(3000, 1);
    QImage image(card.size(), QImage::Format_ARGB32);
    frame(card, image);
    bench::frameMedian(state, rounds, [&](int i) {
        card.setEvents(i % 2 ? b : a);
        frame(card, image);
    });
}

BENCHMARK(NewEventAtThousand)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StoredThreeThousandShown)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrava

int main(int argc, char** argv) { return kestrava::bench::runInOffscreenApplication(argc, argv); }
