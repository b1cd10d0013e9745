#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "DesignSystem/DisclosureToggle.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/Views/LoadBandedTable.hpp"
#include "SpeedTest/Load/Views/LoadPathSection.hpp"
#include "SpeedTest/Load/Views/LoadPathTable.hpp"
#include "SpeedTest/Load/Views/LoadSpeedTable.hpp"
#include "SpeedTest/Load/Views/LoadViewsFixtures.hpp"
#include "SpeedTest/Load/Views/Logic/LoadPathViewTexts.hpp"
#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava {
namespace {

using S = LoadPath::Level::Status;

LoadPath sample() { return test::steppedLoadPath(); }

// The load results' coloured texts read as drawn, in both appearances: the
// path headline in each of its grades (1.4:1 yellow and 2.3:1 green before)
// and every text of the speed table, its names, sustained speeds and time
// below half among them (2.3 to 3.6:1 before).
TEST(LoadPathViewsTest, ColouredTextsReadInBothAppearances) {
    std::vector<LoadPath> paths{sample(), sample(), sample()};
    paths[1].clearUpTo.reset();
    paths[2].clearUpTo = 3000;
    paths[2].limited.reset();
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget window;
        Theme::apply(window, appearance);
        auto* column = new QVBoxLayout(&window);
        std::vector<QLabel*> texts;
        for (const auto& path : paths) {
            auto* section = new LoadPathSection(path);
            column->addWidget(section);
            texts.push_back(section->findChild<QLabel*>(QStringLiteral("headline")));
        }
        auto* table = new LoadSpeedTable(test::loadAnalysisOf("wifi-filled").rates);
        column->addWidget(table);
        for (QLabel* label : table->findChildren<QLabel*>())
            if (!label->text().isEmpty()) texts.push_back(label);
        window.resize(900, 1600);
        window.show();
        QCoreApplication::processEvents();
        const QImage image = test::renderSharp(window);
        for (QLabel* label : texts) {
            ASSERT_TRUE(label);
            const test::TextInk ink = test::textInk(image, test::sharpRect(label, &window));
            EXPECT_GE(ink.contrast, 4.5) << label->text().toStdString() << ", "
                                         << (appearance == Appearance::dark ? "dark" : "light") << ": "
                                         << ink.ink.name().toStdString() << " on "
                                         << ink.background.name().toStdString();
        }
    }
}

TEST(LoadPathViewsTest, HeadlineColours) {
    auto p = sample();
    p.clearUpTo.reset();
    EXPECT_EQ(LoadPathViewTexts::headlineQuality(p), Quality::critical);
    p = sample();
    EXPECT_EQ(LoadPathViewTexts::headlineQuality(p), Quality::fair) << "a higher step lost health";
    p.clearUpTo = 3000;
    EXPECT_EQ(LoadPathViewTexts::headlineQuality(p), Quality::excellent);
    p.limited = p.levels[2];
    EXPECT_EQ(LoadPathViewTexts::headlineQuality(p), Quality::fair);
    p.limited.reset();
    LoadPathSection section(p);
    EXPECT_EQ(section.headlineColor(), QualityStyle::color(Quality::excellent));
    // Drawn in the grade's variant that reads as text on the section's palette.
    EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("headline"))->palette().color(QPalette::WindowText),
              Theme::text(section.headlineColor(), section.palette()));
}

TEST(LoadPathViewsTest, TableCellsAndSection) {
    EXPECT_DOUBLE_EQ(LoadPathViewTexts::healthBarWidth(0), 3);
    EXPECT_DOUBLE_EQ(LoadPathViewTexts::healthBarWidth(100), 40);
    LoadPath::Item item;
    item.metric = LoadPath::Metric::bandwidth;
    item.value = "94,3 Mbps";
    EXPECT_EQ(LoadPathViewTexts::itemText(item), "94,3");
    item.value = "1,2 Gbps";
    EXPECT_EQ(LoadPathViewTexts::itemText(item), "1,2 Gbps");
    item.status = LoadPath::Item::Status::worse;
    item.score = 59.9;
    EXPECT_EQ(LoadPathViewTexts::dot(item), LoadPathViewTexts::Dot::critical);
    item.score = 60;
    EXPECT_EQ(LoadPathViewTexts::dot(item), LoadPathViewTexts::Dot::fair);
    LoadPath churn;
    churn.unit = "conexões/s";
    EXPECT_EQ(LoadPathViewTexts::levelHeader(churn), "Conexões/s");

    LoadPathTable table(sample());
    std::vector<double> bars;
    for (auto* w : table.findChildren<QWidget*>())
        if (w->property("barWidth").isValid()) bars.push_back(w->property("barWidth").toDouble());
    EXPECT_EQ(bars, (std::vector<double>{40, 18, 3}));

    for (auto a : {Appearance::light, Appearance::dark}) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* section = new LoadPathSection(sample(), &window);
        layout->addWidget(section);
        Theme::apply(window, a);
        window.setAutoFillBackground(true);
        window.resize(760, window.sizeHint().height());
        window.show();
        QApplication::processEvents();
        window.resize(760, layout->heightForWidth(760) > 0 ? layout->heightForWidth(760) : window.sizeHint().height());
        QApplication::processEvents();
        test::saveScreenshot(window.grab().toImage(), QStringLiteral("Load"), QStringLiteral("load-path-section"), a);
        EXPECT_TRUE(section->showsTable());
        section->toggle()->click();
        EXPECT_FALSE(section->showsTable());
    }
}

// Every row of the table and every explanation under a step that is not
// fine is whole inside the table and the section that hold it, the last one
// included, from a narrow window to a wide one.
TEST(LoadPathViewsTest, EveryRowAndExplanationVisibleAtEveryWidth) {
    LoadPath path = sample();
    // More steps, the last ones not fine, so explanations pile up at the foot.
    for (int i = 3; i < 6; ++i) {
        LoadPath::Level l = path.levels[2];
        l.index = i;
        l.stats.level = 1000 * (i + 1);
        l.status = i == 4 ? S::limited : S::worse;
        path.levels.push_back(l);
    }
    for (int width = 400; width <= 1400; width += 50) {
        QWidget window;
        auto* section = new LoadPathSection(path);
        test::hostAtWidth(window, *section, Appearance::light, width);
        auto* table = section->findChild<LoadPathTable*>();
        ASSERT_TRUE(table);
        const QRect shown = QRect(table->mapTo(section, QPoint(0, 0)), table->size()).intersected(section->rect());
        int explanations = 0;
        for (auto* label : table->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(table)) continue;
            const QRect r(label->mapTo(section, QPoint(0, 0)), label->size());
            EXPECT_GE(r.top(), shown.top()) << width << " " << label->text().toStdString();
            EXPECT_LE(r.bottom(), shown.bottom()) << width << " " << label->text().toStdString();
            EXPECT_GE(r.left(), shown.left()) << width << " " << label->text().toStdString();
            EXPECT_LE(r.right(), shown.right()) << width << " " << label->text().toStdString();
            if (label->wordWrap()) {
                ++explanations;
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << width << " cut: " << label->text().toStdString();
            }
        }
        EXPECT_GE(explanations, 5) << width;
        EXPECT_LE(table->mapTo(&window, QPoint(0, table->height())).y(), window.height()) << width;
    }
}

// A speed table whose figures are at their widest: Gbps, a minute below half.
std::vector<LoadRateStats> wideRates() {
    LoadRateStats down;
    down.direction = load::LoadStreamDirection::download;
    down.peakBeforeMbps = 1250;
    down.requestedMbps = 1000;
    down.sustainedMbps = 940.5;
    down.meanMbps = 951.2;
    down.minMbps = 12.5;
    down.maxMbps = 1180;
    down.secondsBelowHalf = 65;
    LoadRateStats up;
    up.direction = load::LoadStreamDirection::upload;
    up.sustainedMbps = 88.8;
    up.meanMbps = 90.1;
    up.minMbps = 0.13;
    up.maxMbps = 99.9;
    return {down, up};
}

// A churn run's path: the unit per second, large levels, a rate in Gbps, a
// metric without reading and one without data, explanations under most steps.
LoadPath widePath() {
    LoadPath path = sample();
    path.unit = "conexões/s";
    for (int i = 3; i < 6; ++i) {
        LoadPath::Level l = path.levels[2];
        l.index = i;
        l.stats.level = 12000 * (i + 1);
        l.status = i == 4 ? S::limited : S::noData;
        path.levels.push_back(l);
    }
    path.levels[3].items[4].value = "1,25 Gbps";
    path.levels[4].items[1].status = LoadPath::Item::Status::noReading;
    path.levels[5].items[2].status = LoadPath::Item::Status::noData;
    path.levels[5].items[2].value.reset();
    return path;
}

// Every text of the result tables is shown whole, from the column the load
// screen gives them in a 480 px window (about 366 px) to 1400 px, light and
// dark: no cell narrower than its text, none cut by the edge of what holds
// the table (the last columns were cut mid-word at the edge of a strip that
// scrolled sideways), and the table no wider than its place.
TEST(LoadResultTablesTest, EveryCellShowsItsWholeTextAtEveryWidth) {
    const auto rates = test::loadAnalysisOf("wifi-filled").rates;
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
    };
    const Case cases[] = {
        {"load-speed-table", [&] { return new LoadSpeedTable(rates); }},
        {"load-speed-table-wide-figures", [] { return new LoadSpeedTable(wideRates()); }},
        {"load-path-table", [] { return new LoadPathSection(sample()); }},
        {"load-path-table-churn", [] { return new LoadPathSection(widePath()); }},
    };
    std::vector<int> widths;
    for (int width = 360; width <= 1400; width += 20) widths.push_back(width);
    for (const Case& c : cases)
        for (const int width : widths)
            for (const auto appearance : {Appearance::light, Appearance::dark}) {
                const bool shown = width == 480 || width == 720 || width == 1100 || width == 1400;
                if (appearance == Appearance::dark && !shown) continue;
                const std::string what = std::string(c.name) + ", " + std::to_string(width) + " px" +
                                         (appearance == Appearance::dark ? ", dark" : ", light");
                QWidget window;
                QWidget* content = c.make();
                test::hostAtWidth(window, *content, appearance, width);
                if (shown)
                    test::saveScreenshot(window.grab().toImage(), QStringLiteral("Load"),
                                         QStringLiteral("%1-%2").arg(QString::fromLatin1(c.name)).arg(width),
                                         appearance);
                for (const std::string& cut : test::cutTexts(*content)) ADD_FAILURE() << what << ": " << cut;
                EXPECT_EQ(window.width(), width) << what << ": wider than its place";
                EXPECT_LE(content->geometry().right(), window.width() - 16) << what;
            }
}

// Narrowed, the speed table wraps its columns onto as few bands as fit,
// shared out evenly and in their order, each band naming its rows again;
// widened again, it is one band with each name once.
TEST(LoadResultTablesTest, ANarrowTableWrapsItsColumnsOntoBandsThatNameTheirRows) {
    QWidget window;
    auto* table = new LoadSpeedTable(test::loadAnalysisOf("wifi-filled").rates);
    auto names = [&] {
        int shown = 0;
        for (const QLabel* label : table->findChildren<QLabel*>())
            shown += label->isVisibleTo(&window) && label->text() == QStringLiteral("Download");
        return shown;
    };
    test::hostAtWidth(window, *table, Appearance::light, 400);
    EXPECT_EQ(table->table()->bands(table->table()->width()), (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5, 6, 7}}));
    EXPECT_EQ(names(), 2);
    window.resize(1100, window.height());
    QApplication::processEvents();
    EXPECT_EQ(table->table()->bandCount(), 1);
    EXPECT_EQ(names(), 1);
    EXPECT_EQ(table->table()->bands(0).size(), 7u) << "at its narrowest, one column in each band";
}

}  // namespace
}  // namespace kestrava
