#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/Charts/Logic/LoadChartPresenters.hpp"
#include "SpeedTest/Load/Views/LoadChartSection.hpp"
#include "SpeedTest/Load/Views/LoadChartView.hpp"
#include "SpeedTest/Load/Views/LoadViewText.hpp"
#include "SpeedTest/Load/Views/LoadViewsFixtures.hpp"
#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava {
namespace {

std::vector<LoadSample> samples() {
    std::vector<LoadSample> out;
    for (int i = 0; i < 40; ++i) {
        LoadSample s;
        s.t = i;
        s.rxMbps = 400 + 50 * std::sin(i / 3.0);
        s.txMbps = 200 + 30 * std::cos(i / 4.0);
        out.push_back(s);
    }
    return out;
}

LoadChartSection* throughputSection() {
    return new LoadChartSection(QStringLiteral("Vazão"),
                                {{QStringLiteral("recebido"), [](const QPalette& p) { return Theme::systemBlue(p); }},
                                 {QStringLiteral("conexões que caíram por falta de resposta"),
                                  [](const QPalette& p) { return Theme::secondary(p); }}},
                                new LoadChartView(LoadChartPresenters::throughput(samples(), 450, 230)));
}

// `c` painted with its alpha over the opaque `under`.
QColor over(const QColor& c, const QColor& under) {
    const double a = c.alphaF();
    auto mix = [a](int top, int bottom) { return static_cast<int>(std::lround(top * a + bottom * (1 - a))); };
    return {mix(c.red(), under.red()), mix(c.green(), under.green()), mix(c.blue(), under.blue())};
}

// How near the nearest pixel of `rect` comes to `c`.
double closest(const QImage& img, const QRect& rect, const QColor& c) {
    double best = 1e9;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            best = std::min(best, test::colorDistance(img.pixelColor(x, y), c));
    return best;
}

// The section in a plain window at `width`, laid out at its height for it.
struct Hosted {
    QWidget window;
    LoadChartSection* section;
    QImage image;

    Hosted(LoadChartSection* s, Appearance a, int width, const char* name) : section(s) {
        test::hostAtWidth(window, *section, a, width);
        image = window.grab().toImage();
        if (name) test::saveScreenshot(image, QStringLiteral("Load"), QString::fromLatin1(name), a);
    }
    QRect in(const QWidget* w) const { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); }
};

TEST(LoadChartSectionTest, TitleLegendAndChartInBothAppearances) {
    QColor dotColour[2];
    for (auto a : {Appearance::light, Appearance::dark}) {
        Hosted h(throughputSection(), a, 720, "load-chart-section");
        const QRect title = h.in(h.section->titleLabel());
        const QRect chart = h.in(h.section->content());
        EXPECT_EQ(chart.height(), LoadChartSection::chartHeight);
        EXPECT_EQ(chart.left(), 16);
        EXPECT_EQ(chart.width(), 720 - 32);
        EXPECT_EQ(title.left(), 16);
        EXPECT_GE(chart.top(), title.bottom() + 8);
        ASSERT_EQ(h.section->legendEntries().size(), 2U);
        // The legend follows the title in order and ends at the trailing edge.
        const QRect first = h.in(h.section->legendEntries()[0]);
        const QRect second = h.in(h.section->legendEntries()[1]);
        EXPECT_GE(first.left(), title.right() + 8);
        EXPECT_GE(second.left(), first.right() + 12);
        EXPECT_EQ(second.right(), 720 - 17);
        for (auto* entry : h.section->legendEntries()) {
            auto* dot = entry->findChild<QWidget*>(QStringLiteral("legendDot"));
            ASSERT_NE(dot, nullptr);
            EXPECT_EQ(dot->size(), QSize(7, 7));
            auto* name = entry->findChild<QLabel*>();
            ASSERT_NE(name, nullptr);
            EXPECT_GE(h.in(name).left(), h.in(dot).right() + 4);
            EXPECT_LT(QFontInfo(name->font()).pixelSize(), QFontInfo(h.section->titleLabel()->font()).pixelSize());
            EXPECT_LT(name->height(), QFontMetrics(name->font()).height() * 3 / 2) << "one line when there is room";
        }
        // The dots are filled in their palette colour at their centre.
        const QWidget* dot0 = h.section->legendEntries()[0]->findChild<QWidget*>(QStringLiteral("legendDot"));
        const QWidget* dot1 = h.section->legendEntries()[1]->findChild<QWidget*>(QStringLiteral("legendDot"));
        const QPalette& pal = h.window.palette();
        EXPECT_LT(test::colorDistance(h.image.pixelColor(h.in(dot0).center()), Theme::systemBlue(pal)), 40);
        dotColour[a == Appearance::dark] = h.image.pixelColor(h.in(dot1).center());
        EXPECT_LT(test::colorDistance(dotColour[a == Appearance::dark],
                                      over(Theme::secondary(pal), h.image.pixelColor(h.in(dot1).topLeft()))),
                  40);
        // The title is drawn in the window's own text tone.
        EXPECT_LT(closest(h.image, title, Theme::primary(pal)), 80);
        EXPECT_TRUE(h.section->legendBesideTitle());
    }
    // Dark mode follows the palette: the secondary dot changes with it.
    EXPECT_GT(test::colorDistance(dotColour[0], dotColour[1]), 60);
}

TEST(LoadChartSectionTest, NarrowWindowWrapsTextsAndKeepsEverythingInside) {
    for (auto [a, width] :
         {std::pair{Appearance::light, 300}, std::pair{Appearance::dark, 300}, std::pair{Appearance::light, 200}}) {
        Hosted h(throughputSection(), a, width, width == 300 ? "load-chart-section-narrow" : "load-chart-section-200");
        const QRect inner(16, 0, width - 32, h.window.height());
        for (auto* label : h.section->findChildren<QLabel*>()) {
            const QRect r = h.in(label);
            EXPECT_GE(r.left(), inner.left()) << label->text().toStdString();
            EXPECT_LE(r.right(), inner.right()) << label->text().toStdString();
            // Wrapped, not cut: the label got the height its text needs at its width.
            EXPECT_GE(r.height(), label->heightForWidth(r.width())) << label->text().toStdString();
        }
        // The legend moved below the title, one entry a line.
        EXPECT_FALSE(h.section->legendBesideTitle());
        const QRect title = h.in(h.section->titleLabel());
        const QRect first = h.in(h.section->legendEntries()[0]);
        const QRect second = h.in(h.section->legendEntries()[1]);
        EXPECT_GE(first.top(), title.bottom());
        EXPECT_GE(second.top(), first.bottom());
        EXPECT_EQ(first.left(), 16);
        EXPECT_GE(h.in(h.section->content()).top(), second.bottom() + 8);
        EXPECT_EQ(h.section->content()->height(), LoadChartSection::chartHeight);
        EXPECT_LE(h.in(h.section->content()).bottom(), h.window.height() - 16);
    }
}

TEST(LoadChartSectionTest, EmptyLegendShowsOnlyTheTitle) {
    Hosted h(new LoadChartSection(QStringLiteral("Latência"), {},
                                  new LoadChartView(LoadChartPresenters::latency({}, std::nullopt))),
             Appearance::light, 480, nullptr);
    EXPECT_TRUE(h.section->legendBesideTitle());
    EXPECT_TRUE(h.section->legendEntries().empty());
    EXPECT_EQ(h.section->findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(h.section->titleLabel()->text(), QStringLiteral("Latência"));
    EXPECT_EQ(h.section->content()->height(), 150);
}

}  // namespace
}  // namespace kestrava
