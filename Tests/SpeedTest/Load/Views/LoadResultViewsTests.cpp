#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <fstream>
#include <nlohmann/json.hpp>

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"
#include "SpeedTest/Load/Views/LoadFindingRow.hpp"
#include "SpeedTest/Load/Views/LoadFindingsSection.hpp"
#include "SpeedTest/Load/Views/LoadNormalUsePanel.hpp"
#include "SpeedTest/Load/Views/LoadSpeedTable.hpp"
#include "SpeedTest/Load/Views/LoadTipsSection.hpp"
#include "SpeedTest/Load/Views/LoadViewsFixtures.hpp"
#include "SpeedTest/Load/Views/Logic/LoadResultTexts.hpp"
#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava {
namespace {

LoadAnalysis analysisOf(const std::string& name) { return test::loadAnalysisOf(name); }

// The widget in a plain window at `width`, laid out at its height for it.
QImage shot(QWidget& content, const char* name, Appearance a, int width) {
    QWidget window;
    test::hostAtWidth(window, content, a, width);
    QImage img = window.grab().toImage();
    test::saveScreenshot(img, QStringLiteral("Load"), QString::fromLatin1(name), a);
    content.setParent(nullptr);
    return img;
}

std::vector<std::string> rowIds(const QWidget& w) {
    std::vector<std::string> out;
    for (auto* row : w.findChildren<LoadFindingRow*>()) out.push_back(row->objectName().toStdString());
    return out;
}

TEST(LoadResultViewsTest, FindingsSectionListsNegativesFirstAndStacksWhenNarrow) {
    const auto a = analysisOf("drops-refusals");
    for (auto ap : {Appearance::light, Appearance::dark}) {
        LoadFindingsSection wide(a);
        shot(wide, "load-findings-wide", ap, 760);
        EXPECT_TRUE(wide.sideBySide());
        LoadFindingsSection narrow(a);
        shot(narrow, "load-findings-narrow", ap, 420);
        EXPECT_FALSE(narrow.sideBySide());
    }
    LoadFindingsSection section(a);
    const auto ids = rowIds(section);
    // Positives, then every negative before the attention findings.
    std::vector<std::string> expected;
    for (const auto& f : a.positives()) expected.push_back(f.id());
    for (const auto& f : a.problems()) expected.push_back(f.id());
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(ids[1].rfind("negative", 0), 0u);
    EXPECT_EQ(ids.back().rfind("attention", 0), 0u);
    EXPECT_FALSE(section.findChild<QWidget*>(QStringLiteral("notes")));

    LoadFindingsSection clean(analysisOf("clean-2000"));
    bool emptyText = false;
    for (auto* l : clean.findChildren<QLabel*>()) emptyText = emptyText || l->text() == "Nenhum problema encontrado.";
    EXPECT_TRUE(emptyText);
    EXPECT_TRUE(clean.findChild<QWidget*>(QStringLiteral("notes")));
}

TEST(LoadResultViewsTest, SpeedColoursAtTheirThresholds) {
    using Q = std::optional<Quality>;
    auto rate = [](double sustained, std::optional<double> requested) {
        LoadRateStats r;
        r.sustainedMbps = sustained;
        r.requestedMbps = requested;
        return r;
    };
    EXPECT_EQ(LoadResultTexts::sustainedQuality(rate(95, 100)), Q(Quality::excellent));
    EXPECT_EQ(LoadResultTexts::sustainedQuality(rate(94.9, 100)), Q(Quality::fair));
    EXPECT_EQ(LoadResultTexts::sustainedQuality(rate(80, 100)), Q(Quality::fair));
    EXPECT_EQ(LoadResultTexts::sustainedQuality(rate(79.9, 100)), Q(Quality::critical));
    EXPECT_EQ(LoadResultTexts::sustainedQuality(rate(1, 0)), Q(Quality::excellent));
    EXPECT_EQ(LoadResultTexts::sustainedQuality(rate(1, std::nullopt)), std::nullopt);
    auto below = rate(90, 100);
    EXPECT_EQ(LoadResultTexts::belowHalf(below).text, "nunca");
    below.secondsBelowHalf = 4.5;
    EXPECT_EQ(LoadResultTexts::belowHalf(below).text, "4,5 s");
    EXPECT_EQ(LoadResultTexts::belowHalf(rate(1, std::nullopt)).text, "—");

    const auto a = analysisOf("wifi-filled");
    for (auto ap : {Appearance::light, Appearance::dark}) {
        LoadSpeedTable table(a.rates);
        shot(table, "load-speed-table", ap, 760);
        ASSERT_TRUE(table.sustainedCell(1));
        EXPECT_EQ(table.sustainedCell(0)->property("quality").toInt(), Quality(Quality::excellent).raw());
        EXPECT_EQ(table.sustainedCell(1)->property("quality").toInt(), Quality(Quality::critical).raw());
        EXPECT_EQ(table.sustainedCell(1)->palette().color(QPalette::WindowText),
                  Theme::toQColor(QualityStyle::color(Quality::critical)));
        LoadNormalUsePanel panel(a.normalUse);
        shot(panel, "load-normal-use", ap, 760);
    }
    LoadNormalUsePanel none({});
    EXPECT_FALSE(none.isVisibleTo(nullptr));
}

TEST(LoadResultViewsTest, TipsGroupOpensAndStaysClosedOnceClosed) {
    const auto a = analysisOf("wifi-filled");
    const auto tips = a.tips();
    ASSERT_EQ(tips.size(), 7u);
    for (auto ap : {Appearance::light, Appearance::dark}) {
        LoadTipsSection section(tips);
        EXPECT_EQ(section.toggle()->text(), QStringLiteral("Dicas de melhoria (7)"));
        shot(section, "load-tips", ap, 760);
        EXPECT_TRUE(section.expanded());
        section.toggle()->click();
        EXPECT_FALSE(section.expanded());
        // A new appearance or another layout pass leaves it closed.
        shot(section, "load-tips-closed", ap == Appearance::light ? Appearance::dark : Appearance::light, 500);
        EXPECT_FALSE(section.expanded());
    }
    LoadTipsSection empty({});
    EXPECT_FALSE(empty.isVisibleTo(nullptr));
}

}  // namespace
}  // namespace kestrava
