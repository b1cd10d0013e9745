#include "ViewTestSupport.hpp"

#include "DesignSystem/TextLabel.hpp"
#include "ProbeMenuBar/Views/LoadTestCard.hpp"
#include "ProbeMenuBar/Views/SteadyRate.hpp"

#include <QSet>
#include <gtest/gtest.h>
#include <vector>

namespace kestrava {
namespace {

QString unitOf(const QString& figure) { return figure.section(QChar(0x00A0), 1, 1); }

// A steady load of many slow connections, fed as the probe's snapshots
// every half second for 10 s: the traffic line keeps one unit throughout.
TEST(SteadyRate, ASteadyLoadKeepsOneUnitOverTenSeconds) {
    struct Case {
        const char* name;
        std::vector<double> pattern;  // Mbps of successive snapshots, repeated
    };
    const Case cases[] = {
        {"bursts below a megabit", {0, 0.792, 0.396}},
        {"around one megabit", {0.9, 1.2, 0.8, 1.05}},
        {"around one gigabit", {990, 1010, 985, 1001}},
    };
    for (const Case& c : cases) {
        ProbeLiveLoad load = test::liveLoad();
        LoadTestCard card(load, [] {});
        QSet<QString> units;
        for (int i = 0; i <= 20; ++i) {
            load.elapsed = 0.5 * i;
            load.rxMbps = c.pattern[static_cast<std::size_t>(i) % c.pattern.size()];
            load.txMbps = load.rxMbps;
            card.setLoad(load);
            const QString text = card.trafficLabel()->text();  // "↓ <v> <u> · ↑ <v> <u>"
            const QStringList sides = text.split(QStringLiteral(" · "));
            ASSERT_EQ(sides.size(), 2) << text.toStdString();
            // Past the first snapshot, which starts the window.
            if (i > 0) units << unitOf(sides[0]) << unitOf(sides[1]);
        }
        EXPECT_EQ(units.size(), 1) << c.name << ": " << QStringList(units.values()).join(',').toStdString();
    }
}

// The unit changes once the mean is clearly past a boundary, both ways; the
// figures follow the usual digits of each unit.
TEST(SteadyRate, TheUnitFollowsARateClearlyPastItsBoundary) {
    SteadyRate rate;
    rate.add(0, 0.5);
    EXPECT_EQ(rate.text(), "500\u00A0Kbps");
    double at = 0;
    auto feed = [&](double mbps) {
        for (int i = 0; i < 8; ++i) rate.add(at += 0.5, mbps);
    };
    feed(1.05);
    EXPECT_EQ(rate.unit(), SteadyRate::Unit::kbps) << "switched within the margin";
    EXPECT_EQ(rate.text(), "1.050\u00A0Kbps");
    feed(2.5);
    EXPECT_EQ(rate.text(), "2,50\u00A0Mbps");
    feed(0.95);
    EXPECT_EQ(rate.text(), "0,95\u00A0Mbps");
    feed(0.5);
    EXPECT_EQ(rate.text(), "500\u00A0Kbps");
    feed(0);
    EXPECT_EQ(rate.text(), "0\u00A0Kbps") << "an idle moment keeps the unit";
    feed(1200);
    EXPECT_EQ(rate.text(), "1,20\u00A0Gbps");
    feed(940);
    EXPECT_EQ(rate.text(), "0,94\u00A0Gbps");
    feed(94.3);
    EXPECT_EQ(rate.text(), "94,3\u00A0Mbps");
    // A new test (time going back) starts the window afresh.
    rate.add(0, 0.2);
    EXPECT_EQ(rate.text(), "200\u00A0Kbps");
    rate.add(1, -1);
    EXPECT_EQ(rate.text(), "\u2014\u00A0Mbps");
}

}  // namespace
}  // namespace kestrava
