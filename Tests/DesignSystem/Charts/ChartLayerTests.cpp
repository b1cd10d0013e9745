#include "DesignSystem/Charts/ChartLegend.hpp"
#include "DesignSystem/Charts/ChartPainter.hpp"
#include "DesignSystem/Charts/ChartView.hpp"
#include "DesignSystem/Theme.hpp"
#include "Support/Qt/OffscreenRender.hpp"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kestrava;
using namespace kestrava::test;

namespace {

const QColor blue(13, 158, 250);
const QColor purple(158, 97, 250);

ChartContent sample() {
    ChartContent content;
    content.x.scale = {0, 10};
    content.x.desiredTicks = 5;
    content.x.label = [](double v) { return std::to_string(static_cast<int>(v)) + " s"; };
    content.y.scale = {0, 100};
    content.y.desiredTicks = 4;
    content.y.label = [](double v) { return std::to_string(static_cast<int>(v)); };
    ChartContent::Series area;
    area.color = blue;
    area.area = true;
    area.points = {{0, 0}, {2, 80}, {4, 90}, {6, 20}, {8, 85}, {10, 60}};
    ChartContent::Series dashed;
    dashed.color = purple;
    dashed.dashes = {3, 2};
    dashed.marker = ChartContent::Marker::square;
    dashed.smooth = false;
    dashed.points = {{1, 10}, {5, 40}, {9, 30}};
    content.series = {area, dashed};
    content.emptyText = QStringLiteral("Sem dados");
    return content;
}

int countNear(const QImage& image, const QRect& rect, const QColor& color, double tolerance) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (colorDistance(image.pixelColor(x, y), color) <= tolerance) ++n;
    return n;
}

}  // namespace

TEST(ChartLayer, PaintsAxesSeriesAndMarksIntoAnyPainter) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        const auto content = sample();
        const QPalette palette = Theme::palette(appearance);
        QImage image(480, 240, QImage::Format_ARGB32);
        image.fill(Theme::windowBackground(palette));
        QPainter painter(&image);
        const ChartPainter chart(content, palette);
        chart.paint(painter, QRectF(0, 0, 480, 220));
        ChartLegend::paint(painter, QPointF(8, 222), {{"Download", blue}, {"Upload", purple}}, palette);
        painter.end();
        saveScreenshot(image, "DesignSystem", "chart-layer", appearance);

        const auto layout = chart.layout(QRectF(0, 0, 480, 220));
        std::vector<QString> x, y;
        for (const auto& t : layout.xTicks) x.push_back(t.label);
        for (const auto& t : layout.yTicks) y.push_back(t.label);
        EXPECT_EQ(x, (std::vector<QString>{"0 s", "2 s", "4 s", "6 s", "8 s", "10 s"}));
        EXPECT_EQ(y, (std::vector<QString>{"0", "25", "50", "75", "100"}));
        // Labels sit outside the plot, the y labels on the leading side.
        for (const auto& t : layout.yTicks) EXPECT_LE(t.labelRect.right(), layout.plot.left());
        for (const auto& t : layout.xTicks) EXPECT_GE(t.labelRect.top(), layout.plot.bottom());

        // The line passes its points; the area under it is tinted, above it not.
        const QPointF peak = chart.map(layout.plot, 4, 90);
        EXPECT_GT(countNear(image, QRect(peak.toPoint() - QPoint(3, 3), QSize(7, 7)), blue, 60), 0);
        const QPointF under = chart.map(layout.plot, 4, 45);
        const QColor fill = image.pixelColor(under.toPoint());
        EXPECT_GT(colorDistance(fill, Theme::windowBackground(palette)), 8);
        const QPointF square = chart.map(layout.plot, 5, 40);
        EXPECT_GT(countNear(image, QRect(square.toPoint() - QPoint(2, 2), QSize(5, 5)), purple, 40), 4);
        EXPECT_GT(countNear(image, QRect(8, 222, 12, 16), blue, 40), 0) << "legend dot";
    }
}

TEST(ChartLayer, ShowsItsEmptyTextOnlyWithoutPoints) {
    auto content = sample();
    for (auto& s : content.series) s.points.clear();
    ChartView view(content);
    view.resize(400, 200);
    Theme::apply(view, Appearance::light);
    const QImage empty = view.grab().toImage();
    ASSERT_TRUE(content.isEmpty());
    // Text around the centre, where a chart without the text has none.
    auto silent = content;
    silent.emptyText.reset();
    ChartView bare(silent);
    bare.resize(400, 200);
    Theme::apply(bare, Appearance::light);
    const QImage blank = bare.grab().toImage();
    int differing = 0;
    for (int y = 60; y < 130; ++y)
        for (int x = 100; x < 300; ++x)
            if (colorDistance(empty.pixelColor(x, y), blank.pixelColor(x, y)) > 40) ++differing;
    EXPECT_GT(differing, 20);
    view.setContent(sample());
    const QImage full = view.grab().toImage();
    EXPECT_FALSE(view.content().isEmpty());
    EXPECT_GT(countNear(full, QRect(0, 0, 400, 200), blue, 40), 20);
}

// One axis, one number of decimals: "0,5 1,0 1,5", "1,0 G 1,5 G"; labels that
// are not plain numbers with one common suffix stay as they are.
TEST(ChartLayer, AxisLabelsShareOneNumberOfDecimals) {
    struct Case {
        std::vector<const char*> in;
        std::vector<const char*> out;
    };
    const Case cases[] = {
        {{"0", "0,5", "1", "1,5"}, {"0,0", "0,5", "1,0", "1,5"}},
        {{"500", "1 G", "1,5 G"}, {"500", "1 G", "1,5 G"}},  // mixed suffixes: as given
        {{"1 G", "1,5 G", "2 G"}, {"1,0 G", "1,5 G", "2,0 G"}},
        {{"0", "250", "500", "1.000"}, {"0", "250", "500", "1.000"}},
        {{"0 ms", "2,5 ms", "5 ms"}, {"0,0 ms", "2,5 ms", "5,0 ms"}},
        {{"0:30", "1:00"}, {"0:30", "1:00"}},
        {{"−1", "0", "0,25"}, {"−1,00", "0,00", "0,25"}},
    };
    for (const Case& c : cases) {
        std::vector<QString> in, want;
        for (const char* s : c.in) in.push_back(QString::fromUtf8(s));
        for (const char* s : c.out) want.push_back(QString::fromUtf8(s));
        EXPECT_EQ(ChartPainter::sameDecimals(in), want) << c.in.front();
    }
}

// A y axis with a unit names it once, above its labels; the label of its 0
// stays inside the chart when there are no x labels below it.
TEST(ChartLayer, UnitAboveTheAxisAndTheZeroNotCut) {
    ChartContent content = sample();
    content.y.unit = QStringLiteral("Mbps");
    const QRectF bounds(0, 0, 320, 160);
    const ChartPainter painter(content, Theme::palette(Appearance::light));
    const auto l = painter.layout(bounds);
    ASSERT_FALSE(l.unitRect.isEmpty());
    EXPECT_LE(l.unitRect.bottom(), l.yTicks.back().labelRect.top()) << "the unit overlaps the top label";
    EXPECT_GE(l.unitRect.top(), bounds.top());
    content.x.label = nullptr;
    const auto bare = ChartPainter(content, Theme::palette(Appearance::light)).layout(bounds);
    ASSERT_FALSE(bare.yTicks.empty());
    EXPECT_DOUBLE_EQ(bare.yTicks.front().value, 0);
    EXPECT_LE(bare.yTicks.front().labelRect.bottom(), bounds.bottom()) << "the 0 is cut off";
    content.y.unit.clear();
    EXPECT_TRUE(ChartPainter(content, Theme::palette(Appearance::light)).layout(bounds).unitRect.isEmpty());
    // Without a unit of its own the axis names the one its series share.
    for (auto& s : content.series) s.unit = QStringLiteral("ms");
    EXPECT_EQ(content.yUnit(), "ms");
    EXPECT_FALSE(ChartPainter(content, Theme::palette(Appearance::light)).layout(bounds).unitRect.isEmpty());
    content.series.back().unit = QStringLiteral("Mbps");
    EXPECT_EQ(content.yUnit(), "") << "series in different units name none";
}
