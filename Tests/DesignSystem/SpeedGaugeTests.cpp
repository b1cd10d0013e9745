#include "DesignSystem/SpeedGauge.hpp"

#include "DesignSystem/Theme.hpp"
#include "RenderSupport.hpp"

#include <QPainterPath>
#include <cmath>
#include <gtest/gtest.h>

using namespace kestrava;
using namespace kestrava::test;

TEST(SpeedGaugeWidget, RendersValueArcAndLabelsInBothAppearances) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        SpeedGauge gauge(75, "Download", "arrow.down.circle.fill", Theme::mark(DS::Metric::download),
                         SpeedGauge::defaultStops(), QString("12 conexões"), true);
        QImage image = render(gauge, "SpeedGauge-75", appearance, QSize(420, 400));
        auto face = gauge.face();
        EXPECT_NEAR(face.fraction, 2.5 / 6, 1e-9);
        EXPECT_EQ(face.value, "75,0");
        EXPECT_EQ(gauge.accessibleName().toStdString(), "Download: 75,0 Mbps");
        // min(w, 1.12 h), less the glow's reach on both sides.
        EXPECT_LT(gauge.dialLayout().diameter, 420);
        EXPECT_GT(gauge.dialLayout().diameter, 380);
        // The glow is drawn inside the widget: its edges show only the background.
        const QColor background = Theme::windowBackground(Theme::palette(appearance));
        for (int y = 0; y < image.height(); ++y)
            for (int x : {0, 1, image.width() - 2, image.width() - 1})
                ASSERT_LT(colorDistance(image.pixelColor(x, y), background), 4) << "glow cut at x " << x << ", y " << y;
        for (int x = 0; x < image.width(); ++x)
            for (int y : {0, 1})
                ASSERT_LT(colorDistance(image.pixelColor(x, y), background), 4) << "glow cut at x " << x << ", y " << y;
        // The arc stops at about 248°.
        QRectF dial = gauge.dialRect();
        double r = GaugeArc::radius(dial);
        auto at = [&](double deg) {
            double rad = deg * M_PI / 180;
            return QPoint(int(dial.center().x() + r * std::cos(rad)), int(dial.center().y() + r * std::sin(rad)));
        };
        QColor tint = Theme::mark(DS::Metric::download);
        QColor bg = Theme::windowBackground(Theme::palette(appearance));
        // Near the start the arc is the tint at 55 %; at 230° it is close to the full tint.
        EXPECT_TRUE(containsColor(image, QRect(at(230) - QPoint(2, 2), QSize(5, 5)), tint, 60));
        // Past the tip only the faint track shows.
        EXPECT_FALSE(containsColor(image, QRect(at(300) - QPoint(2, 2), QSize(5, 5)), tint, 60));
        EXPECT_TRUE(containsColor(image, QRect(at(160) - QPoint(2, 2), QSize(5, 5)),
                                  over(Theme::withOpacity(tint, 0.55), bg), 70));
    }
}

TEST(SpeedGaugeWidget, EmptyFullAndSmallDials) {
    QColor tint = Theme::mark(DS::Metric::upload);
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QPalette pal = Theme::palette(appearance);
        SpeedGauge zero(0, "Upload", "arrow.up.circle.fill", tint, SpeedGauge::defaultStops(), std::nullopt, false);
        QImage z = render(zero, "SpeedGauge-zero", appearance, QSize(300, 286));
        EXPECT_EQ(zero.face().fraction, 0);
        for (const auto& l : zero.face().labels) EXPECT_FALSE(l.reached);
        // Only the dot at the start: at 200° the ring shows just the track.
        QRectF dial = zero.dialRect();
        double r = GaugeArc::radius(dial);
        auto at = [&](const QRectF& d, double rr, double deg) {
            double rad = deg * M_PI / 180;
            return QPoint(int(d.center().x() + rr * std::cos(rad)), int(d.center().y() + rr * std::sin(rad)));
        };
        QColor track = over(Theme::withOpacity(Theme::secondary(pal), 0.13), Theme::windowBackground(pal));
        EXPECT_LT(colorDistance(z.pixelColor(at(dial, r, 200)), track), 12);
        EXPECT_TRUE(
            containsColor(z, QRect(at(dial, r, 140) - QPoint(3, 3), QSize(7, 7)), Theme::withOpacity(tint, 1), 90));

        SpeedGauge full(1200, "Upload", "arrow.up.circle.fill", tint, SpeedGauge::defaultStops(), QString("pico"),
                        false);
        QImage f = render(full, "SpeedGauge-full", appearance, QSize(300, 286));
        EXPECT_EQ(full.face().fraction, 1);
        EXPECT_EQ(full.face().value, "1,20");
        EXPECT_EQ(full.face().unit, "Gbps");
        QRectF fd = full.dialRect();
        double fr = GaugeArc::radius(fd);
        for (double deg : {160.0, 270.0, 380.0})
            EXPECT_GT(colorDistance(f.pixelColor(at(fd, fr, deg)), track), 60) << deg;

        SpeedGauge small(9400, "Download", "arrow.down.circle.fill", Theme::mark(DS::Metric::download),
                         SpeedGauge::stops(9400.0), QString("10G"), true);
        render(small, "SpeedGauge-small", appearance, QSize(126, 120));
        EXPECT_EQ(small.dialLayout().lineWidth, 10);
        // No text of the small dial touches another, and all stay inside it.
        const auto& boxes = small.textBoxes();
        std::vector<std::pair<const char*, QRectF>> texts{
            {"title", boxes.title}, {"number", boxes.number}, {"unit", boxes.unit}};
        for (std::size_t i = 0; i < boxes.labels.size(); ++i) texts.emplace_back("label", boxes.labels[i]);
        ASSERT_EQ(boxes.labels.size(), 8u);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_TRUE(QRectF(small.rect()).contains(texts[i].second)) << texts[i].first << " " << i;
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(texts[i].second.intersects(texts[j].second))
                    << texts[i].first << " " << i << " meets " << texts[j].first << " " << j;
        }
        EXPECT_EQ(small.face().labels.back().text, "10G");
        EXPECT_EQ(small.face().value, "9,40");
    }
}

TEST(SpeedGaugeWidget, NewValueMovesTheArc) {
    SpeedGauge gauge(0, "Download", "arrow.down.circle.fill", Qt::blue);
    gauge.setMbps(100);
    EXPECT_DOUBLE_EQ(gauge.shownFraction(), 0.5);  // without animation the arc lands at once
    EXPECT_EQ(gauge.accessibleName(), "Download: 100 Mbps");
    gauge.setStops(SpeedGauge::stops(2000.0));
    EXPECT_DOUBLE_EQ(gauge.shownFraction(), 0.5);
    EXPECT_EQ(gauge.heightForWidth(420), 400);
}

TEST(GaugeArc, PathRunsClockwiseFromTheStart) {
    QRectF square(0, 0, 200, 200);
    EXPECT_DOUBLE_EQ(GaugeArc::radius(square), 93);
    QPainterPath path = GaugeArc{140, 260, 0.5}.path(square);
    auto near = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()) < 0.5; };
    QPointF start(100 + 93 * std::cos(140 * M_PI / 180), 100 + 93 * std::sin(140 * M_PI / 180));
    EXPECT_TRUE(near(path.pointAtPercent(0), start));
    EXPECT_TRUE(near(path.pointAtPercent(1), QPointF(100, 7)));  // 140 + 130 = 270°: straight up
    QPointF dot = GaugeArc{140, 260, 0}.path(square).pointAtPercent(1);
    EXPECT_TRUE(near(dot, start));
}
