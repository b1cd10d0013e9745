#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/Charts/LoadChartPainter.hpp"
#include "SpeedTest/Load/Charts/Logic/LoadChartPresenters.hpp"
#include "SpeedTest/Load/Views/LoadChartView.hpp"
#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava {
namespace {

using P = LoadChartPresenters;

std::vector<LoadSample> run(int seconds) {
    std::vector<LoadSample> out;
    for (int i = 0; i < seconds; ++i) {
        LoadSample s;
        s.t = 100 + i;
        s.level = i < seconds / 2 ? 500 : 1000;
        s.active = s.level - 20 + (i % 5) * 4;
        s.probeActive = s.active - 10;
        s.attempts = 40;
        s.rxMbps = 400 + 50 * std::sin(i / 3.0);
        s.txMbps = 200 + 30 * std::cos(i / 4.0);
        s.echoMs = 3 + (i % 4);
        s.echoP95Ms = 6 + (i % 5);
        load::LatencySummary r;
        r.p95Ms = 12 + (i % 3);
        s.responseMs = r;
        if (i % 6 == 0) s.connectMs = r;
        if (i % 7 == 3) s.failures.refused = 2;
        if (i % 9 == 4) s.failures.reset = 1;
        out.push_back(s);
    }
    return out;
}

LoadPath path() {
    LoadPath p;
    const int healths[] = {100, 100, 96, 45, 88, 70};
    for (int i = 0; i < 6; ++i) {
        LoadPath::Level l;
        l.index = i;
        l.stats.level = 500 * (i + 1);
        l.health = healths[i];
        l.status = i == 3 ? LoadPath::Level::Status::oscillation : LoadPath::Level::Status::ok;
        p.levels.push_back(l);
    }
    p.clearUpTo = 1000;
    return p;
}

QImage image(const LoadChartModel& m, Appearance a, const char* name) {
    QImage img = LoadChartPainter::render(m, Theme::palette(a), QSizeF(640, 190), 2.5);
    test::saveScreenshot(img, QStringLiteral("Load"), QString::fromLatin1(name), a);
    return img;
}

int near(const QImage& img, const QRect& r, const QColor& c, double tol) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test::colorDistance(img.pixelColor(x, y), c) <= tol) ++n;
    return n;
}

// A count that sits at 0 (no connection open yet) is drawn whole on the
// axis' floor, not halved by the plot's edge.
// A chart's centred text ("Sem dados", "Nenhuma falha") reads as text in both appearances.
TEST(LoadChartImagesTest, TheCentredTextReads) {
    for (const auto a : {Appearance::light, Appearance::dark}) {
        for (const bool failures : {false, true}) {
            auto clean = run(20);
            for (auto& sample : clean) sample.failures = {};
            LoadChartModel m = failures ? P::failures(clean) : P::connections({}, LoadModeChoice::concurrent, {});
            ASSERT_TRUE(m.overlay);
            const QImage img = LoadChartPainter::render(m, Theme::palette(a), QSizeF(400, 150), 2);
            const QRectF plot = LoadChartPainter(m, Theme::palette(a)).plotRect(QRectF(0, 0, 400, 150));
            const QRectF middle(plot.center() - QPointF(90, 12), QSizeF(180, 24));
            const auto ink = test::textInk(img, QRect((middle.topLeft() * 2).toPoint(), (middle.size() * 2).toSize()));
            EXPECT_GE(ink.contrast, 4.5) << *m.overlay << (a == Appearance::dark ? ", dark: " : ", light: ")
                                         << ink.ink.name().toStdString() << " on "
                                         << ink.background.name().toStdString();
        }
    }
}

TEST(LoadChartImagesTest, ALineAtZeroIsNotCutByThePlotsEdge) {
    LoadChartModel m;
    m.xLower = 0;
    m.xUpper = 30;
    m.yLower = 0;
    m.yUpper = 20;
    LoadChartModel::Line line;
    line.ink = LoadChartModel::Ink::fixed({1, 0, 0, 1});
    line.width = 2;
    line.points = {{0, 0}, {30, 0}};
    m.lines.push_back(line);
    const QImage img = LoadChartPainter::render(m, Theme::palette(Appearance::light), QSizeF(400, 150), 1);
    const QRectF plot = LoadChartPainter(m, Theme::palette(Appearance::light)).plotRect(QRectF(0, 0, 400, 150));
    // The red ink above the axis' floor and below it: a line centred on it has as much of each.
    double above = 0, below = 0;
    for (int x = static_cast<int>(plot.left()) + 20; x < static_cast<int>(plot.right()) - 20; ++x)
        for (int y = static_cast<int>(plot.bottom()) - 4; y <= static_cast<int>(plot.bottom()) + 4; ++y) {
            const double ink = (255 - img.pixelColor(x, y).green()) / 255.0;
            (y + 0.5 < plot.bottom() ? above : below) += ink;
        }
    EXPECT_GT(above, 100) << "the line is drawn";
    EXPECT_GE(below, 0.8 * above) << "its lower half is not cut";
}

TEST(LoadChartImagesTest, ReportImagesInBothAppearances) {
    const auto samples = run(30);
    const std::vector<LoadEvent> marks{LoadEvent(110, LoadEvent::Kind::stable, ""),
                                       LoadEvent(120, LoadEvent::Kind::breach, "")};
    for (auto a : {Appearance::light, Appearance::dark}) {
        const auto conn = P::connections(samples, LoadModeChoice::concurrent, marks);
        EXPECT_EQ(conn.xLower, 100);
        EXPECT_EQ(conn.xUpper, 129) << "a finished run's seconds";
        const QImage c = image(conn, a, "load-connections");
        EXPECT_EQ(c.size(), QSize(1600, 475));
        // The red breach rule, a solid column at t = 120 from top to bottom.
        const QRectF plot = LoadChartPainter(conn, Theme::palette(a)).plotRect(QRectF(0, 0, 640, 190));
        const double x = plot.left() + plot.width() * (120.0 - 100) / 29;
        const QColor red = Theme::mark(QualityStyle::color(Quality::critical));
        const int px = static_cast<int>(std::lround(x * 2.5));
        const int rows = static_cast<int>(plot.height() * 2.5);
        const QRect column(px - 3, static_cast<int>(plot.top() * 2.5), 7, rows);
        EXPECT_GT(near(c, column, red, 60), rows * 3 / 4);

        image(P::failures(samples), a, "load-failures");
        image(P::latency(samples, 14), a, "load-latency");
        image(P::throughput(samples, 480, 240), a, "load-throughput");
        image(P::connections({}, LoadModeChoice::concurrent, {}), a, "load-connections-empty");

        const auto pm = P::path(path());
        const QImage pi = image(pm, a, "load-path");
        EXPECT_EQ(pi.size(), QSize(1600, 475));
        // The oscillation bar of 45 % health: its band colour at 45 % over the background.
        const QRectF pp = LoadChartPainter(pm, Theme::palette(a)).plotRect(QRectF(0, 0, 640, 190));
        const double bx = pp.left() + pp.width() * (3 + 0.5) / 6;
        const double by = pp.bottom() - pp.height() * 20 / 112;
        const QColor band = Theme::mark(QualityStyle::color(Quality::critical));
        const QColor bg = Theme::windowBackground(Theme::palette(a));
        const QColor expected =
            QColor::fromRgbF(0.45F * band.redF() + 0.55F * bg.redF(), 0.45F * band.greenF() + 0.55F * bg.greenF(),
                             0.45F * band.blueF() + 0.55F * bg.blueF());
        const QColor seen = pi.pixelColor(static_cast<int>(bx * 2.5), static_cast<int>(by * 2.5));
        EXPECT_LT(test::colorDistance(seen, expected), 20) << seen.name().toStdString();
        EXPECT_GT(test::colorDistance(seen, band), 60) << "not the opaque band colour";
    }
}

TEST(LoadChartImagesTest, LongRunDrawsThinnedAndNamesItself) {
    auto samples = run(7201);
    LoadChartView view(P::latency(samples, std::nullopt));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Gráfico da latência ao longo do teste"));
    const QImage img = image(view.model(), Appearance::light, "load-latency-long");
    EXPECT_EQ(img.size(), QSize(1600, 475));
}

}  // namespace
}  // namespace kestrava

#include "SpeedTest/Load/Views/LoadScoreRing.hpp"

namespace kestrava {
namespace {

// Peaks side by side near the top of the axis, or close together lower down:
// the two peak labels never cover each other and stay inside the plot.
TEST(LoadChartImagesTest, PeakLabelsNeverOverlap) {
    const std::vector<std::pair<double, double>> peaks{{954, 954}, {956, 954}, {990, 300}, {500, 495}, {40, 38}};
    auto samples = run(30);
    for (auto& s : samples) {
        s.rxMbps = 900;
        s.txMbps = 880;
    }
    QFont font;
    font.setPointSizeF(9);
    const QFontMetricsF fm(font);
    for (const auto& [down, up] : peaks) {
        SCOPED_TRACE(std::to_string(down) + " / " + std::to_string(up));
        const auto m = P::throughput(samples, down, up);
        const LoadChartPainter painter(m, Theme::palette(Appearance::light));
        for (const QSizeF size : {QSizeF(640, 190), QSizeF(320, 120)}) {
            const QRectF plot = painter.plotRect(QRectF(QPointF(0, 0), size));
            const auto boxes = painter.annotationBoxes(plot, fm);
            ASSERT_EQ(boxes.size(), 2u);
            for (const auto& b : boxes) {
                EXPECT_FALSE(b.isEmpty());
                EXPECT_GE(b.top(), plot.top() - 0.5);
                EXPECT_LE(b.bottom(), plot.bottom() + 0.5);
            }
            EXPECT_FALSE(boxes[0].intersects(boxes[1]));
        }
        image(m, Appearance::light, ("PeakLabels" + std::to_string(static_cast<int>(down))).c_str());
    }
}

// The peak labels sit where no curve runs through them: beside their rule
// when a stretch of it is clear (the curves are at the peaks only while they
// were measured), a line further off when a curve runs along the rule the
// whole way (a run stopped while it measured them).
TEST(LoadChartImagesTest, PeakLabelsLeaveTheCurvesClear) {
    // Measured in the first seconds, then the network only carries the load.
    std::vector<LoadSample> measured;
    for (int t = 0; t <= 12; ++t) {
        LoadSample s;
        s.t = t;
        s.rxMbps = t == 0 ? 0 : t <= 3 ? 98.6 : 0.4;
        s.txMbps = t > 0 && t <= 6 && t > 3 ? 88.8 : 0.2;
        measured.push_back(s);
    }
    // Stopped while the download was measured: the curve hugs its own peak.
    std::vector<LoadSample> stopped;
    for (int t = 0; t <= 5; ++t) {
        LoadSample s;
        s.t = t;
        s.rxMbps = 98.6 + (t % 2 == 0 ? 0.6 : -0.6);
        stopped.push_back(s);
    }
    struct Case {
        const char* name;
        LoadChartModel model;
        bool beside;
    };
    const std::vector<Case> cases{
        {"measured", P::throughput(measured, 98.6, 88.8, LoadChartFrame::live), true},
        {"stopped", P::throughput(stopped, 98.6, std::nullopt), false},
    };
    QFont font;
    font.setPointSizeF(9);
    const QFontMetricsF fm(font);
    for (const auto& c : cases) {
        const LoadChartPainter painter(c.model, Theme::palette(Appearance::light));
        for (const QSizeF size : {QSizeF(640, 190), QSizeF(320, 150)}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(static_cast<int>(size.width())));
            const QRectF plot = painter.plotRect(QRectF(QPointF(0, 0), size));
            const auto boxes = painter.annotationBoxes(plot, fm);
            ASSERT_EQ(boxes.size(), c.model.rules.size());
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const QRectF& b = boxes[i];
                ASSERT_FALSE(b.isEmpty());
                EXPECT_EQ(painter.crossings(plot, b), 0) << *c.model.rules[i].annotation;
                const double y = painter.map(plot, 0, c.model.rules[i].value).y();
                const double off = std::min(std::abs(b.bottom() - y), std::abs(b.top() - y));
                // Two rules 10 points apart on a narrow chart leave room beside one only.
                if (c.beside && size.width() > 400) EXPECT_LE(off, 1.5) << "beside its rule";
                EXPECT_LE(off, 2 * (fm.height() + 1) + 1.5) << "near its rule";
                EXPECT_GE(b.top(), plot.top() - 0.5);
                EXPECT_LE(b.bottom(), plot.bottom() + 0.5);
            }
        }
        image(c.model, Appearance::light, (std::string("peak-labels-") + c.name).c_str());
        image(c.model, Appearance::dark, (std::string("peak-labels-") + c.name).c_str());
    }
}

TEST(LoadScoreRingTest, NameColourAndArc) {
    LoadScoreRing ring(73, LoadAnalysis::Grade::good, 132, QStringLiteral("no limite"));
    EXPECT_EQ(ring.accessibleName(), QStringLiteral("Estabilidade 73 por cento, boa"));
    EXPECT_EQ(ring.size(), QSize(132, 132));
    for (auto a : {Appearance::light, Appearance::dark}) {
        Theme::apply(ring, a);
        ring.show();
        EXPECT_DOUBLE_EQ(ring.shown(), 73) << "motion is off offscreen";
        QImage img = ring.grab().toImage();
        test::saveScreenshot(img, QStringLiteral("Load"), QStringLiteral("load-score-ring"), a);
        const QColor good = Theme::mark(QualityStyle::color(Quality::good));
        const double dpr = img.devicePixelRatio();
        // The arc passes the right-hand side (25 %) but not the top-left (87 %).
        const int w = static_cast<int>(132 * dpr);
        EXPECT_LT(test::colorDistance(img.pixelColor(w - static_cast<int>(6 * dpr), w / 2), good), 60);
        const QPoint late(static_cast<int>(w / 2 - 0.7 * 60 * dpr), static_cast<int>(w / 2 - 0.7 * 60 * dpr));
        EXPECT_GT(test::colorDistance(img.pixelColor(late), good), 60);
        ring.hide();
    }
    ring.setScore(40, LoadAnalysis::Grade::poor);
    EXPECT_EQ(ring.accessibleName(), QStringLiteral("Estabilidade 40 por cento, ruim"));
    LoadAnalysis analysis;
    EXPECT_EQ(LoadScoreRingPresenter::cardLabel(analysis), "estabilidade");
    LoadScoreRingPresenter small{73, LoadAnalysis::Grade::good, 64, "estabilidade"};
    EXPECT_DOUBLE_EQ(small.lineWidth(), 5.76);
    EXPECT_DOUBLE_EQ(small.numberSize(), 19.2);
}

}  // namespace
}  // namespace kestrava
