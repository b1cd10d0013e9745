#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>

#include "DesignSystem/Runtime/QtMainExecutor.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "SpeedTest/Views/Speed/SpeedFixtures.hpp"
#include "Support/TempFolder.hpp"
#include "Support/WaitFor.hpp"

namespace kestrava::testing::history {

using namespace kestrava::testing::speed;

using testing::waitFor;

constexpr int hour = 3600;

// An internet test on eth0, n-th of its kind.
inline R internetAt(int n, int when, double down) {
    R r(idOf(n), at(when), SpeedTestKind::internet, internet().interface, internet().idle,
        transfer(down, 1000, 4, 40, 38), transfer(down / 4, 1000, 4, 60, 55), internet().packetLoss,
        internet().internet, std::nullopt, std::nullopt, 10, {});
    return r;
}

// A LAN test on wlan0 (Wi-Fi).
inline R lanAt(int n, int when, double down) {
    R base = openSpeedTest();
    R::InterfaceInfo wifi("wlan0", "Wi-Fi", InterfaceKind::wifi, IPv4Address(192, 168, 0, 6), std::nullopt, 1500);
    return R(idOf(n), at(when), SpeedTestKind::lan, wifi, base.idle, transfer(down, 1000, 4, 2, 2),
             transfer(down / 2, 1000, 4, 3, 3), base.packetLoss, std::nullopt, base.lan, std::nullopt, 10, {});
}

// 15 internet tests on eth0 over 47 h (ids 1…15) and 15 LAN tests on wlan0
// over 49 h (ids 101…115); the whole history spans 49 h.
inline std::vector<R> thirty() {
    std::vector<R> list;
    for (int i = 0; i < 15; ++i) list.push_back(internetAt(1 + i, i * 47 * hour / 14, 100 + 10 * i));
    for (int i = 0; i < 15; ++i) list.push_back(lanAt(101 + i, i * 49 * hour / 14, 500 + 20 * i));
    return list;
}

// A history in its own folder, loaded, holding `seed`.
struct SeededHistory {
    TempFolder folder;
    QtMainExecutor main;
    std::unique_ptr<SpeedHistory> history;

    explicit SeededHistory(const std::vector<R>& seed) {
        history =
            std::make_unique<SpeedHistory>(folder.path(), SpeedHistory::filename, SpeedHistory::archiveFilename, main);
        bool loaded = false;
        history->loadIfNeeded([&] { loaded = true; });
        waitFor([&] { return loaded; });
        std::vector<R> oldestFirst = seed;
        std::sort(oldestFirst.begin(), oldestFirst.end(), [](const R& a, const R& b) { return a.date() < b.date(); });
        for (auto& r : oldestFirst) history->add(r);
        waitFor([&] { return history->results().size() == seed.size(); });
        history->waitForFileWork();
    }
    std::vector<R> reread() {
        history->waitForFileWork();
        QCoreApplication::processEvents();
        SpeedHistory again(folder.path(), SpeedHistory::filename, SpeedHistory::archiveFilename, main);
        bool loaded = false;
        again.loadIfNeeded([&] { loaded = true; });
        waitFor([&] { return loaded; });
        return again.results();
    }
};

}  // namespace kestrava::testing::history
