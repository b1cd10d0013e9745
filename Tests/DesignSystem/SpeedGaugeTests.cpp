#include "DesignSystem/SpeedGauge.hpp"

#include "DesignSystem/Theme.hpp"
#include "RenderSupport.hpp"

#include <gtest/gtest.h>

using namespace kestrava;
using namespace kestrava::test;

TEST(SpeedGaugeWidget, RendersValueArcAndLabelsInBothAppearances) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        SpeedGauge gauge(75, "Download", "arrow.down.circle.fill", Theme::toQColor(DS::Metric::download),
                         SpeedGauge::defaultStops(), QString("12 conexões"), true);
        QImage image = render(gauge, "SpeedGauge-75", appearance, QSize(420, 400));
        auto face = gauge.face();
        EXPECT_NEAR(face.fraction, 2.5 / 6, 1e-9);
        EXPECT_EQ(face.value, "75,0");
        EXPECT_EQ(gauge.accessibleName().toStdString(), "Download: 75,0 Mbps");
        EXPECT_EQ(gauge.dialLayout().diameter, 420);  // min(w, 1.12 h)
        // The arc passes straight up (270°) at fraction 0.5 > 0.4167? No: it stops at ~248°.
        QRectF dial = gauge.dialRect();
        double r = GaugeArc::radius(dial);
        auto at = [&](double deg) {
            double rad = deg * M_PI / 180;
            return QPoint(int(dial.center().x() + r * std::cos(rad)), int(dial.center().y() + r * std::sin(rad)));
        };
        QColor tint = Theme::toQColor(DS::Metric::download);
        QColor bg = Theme::windowBackground(Theme::palette(appearance));
        // Near the start the arc is the tint at 55 %; at 230° it is close to the full tint.
        EXPECT_TRUE(containsColor(image, QRect(at(230) - QPoint(2, 2), QSize(5, 5)), tint, 60));
        // Past the tip only the faint track shows.
        EXPECT_FALSE(containsColor(image, QRect(at(300) - QPoint(2, 2), QSize(5, 5)), tint, 60));
        EXPECT_TRUE(containsColor(image, QRect(at(160) - QPoint(2, 2), QSize(5, 5)), over(Theme::withOpacity(tint, 0.55), bg), 70));
    }
}
