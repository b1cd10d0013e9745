#include <gtest/gtest.h>

#include <QPushButton>
#include "DesignSystem/DisclosureToggle.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Load/Views/LoadTintedButton.hpp"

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
#include "SpeedTest/Load/Views/LoadViewText.hpp"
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
        // The grade as text: its variant that reads on the table's palette.
        EXPECT_EQ(table.sustainedCell(1)->palette().color(QPalette::WindowText),
                  Theme::qualityText(Quality::critical, table.palette()));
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
        EXPECT_EQ(section.toggle()->symbol(), "lightbulb");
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

// The heading of a group draws its symbol between the chevron and the
// title, in the tone of the palette it is shown under, switched or not.
TEST(LoadResultViewsTest, DisclosureHeadingDrawsItsSymbolInItsToneAfterASwitch) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* toggle = new DisclosureToggle(QStringLiteral("Bombardeios anteriores (3)"), "clock.arrow.circlepath",
                                        Typography::font(TextStyle::callout), TextLabel::Tone::secondary);
    layout->addWidget(toggle);
    Theme::apply(window, Appearance::light);
    window.resize(400, 80);
    window.show();
    QApplication::processEvents();
    for (auto ap : {Appearance::light, Appearance::dark}) {
        Theme::apply(window, ap);
        QApplication::processEvents();
        const QColor expected = Theme::secondary(toggle->palette());
        EXPECT_EQ(toggle->effectiveColor(), expected);
        const QImage image = toggle->grab().toImage();
        const QRect symbol = toggle->symbolRect().toAlignedRect().intersected(image.rect());
        ASSERT_FALSE(symbol.isEmpty());
        // Ink in the symbol's place, nearer the tone than the page.
        const QColor page = image.pixelColor(0, 0);
        auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        const double a = expected.alphaF();
        const QColor full(static_cast<int>(expected.red() * a + page.red() * (1 - a)),
                          static_cast<int>(expected.green() * a + page.green() * (1 - a)),
                          static_cast<int>(expected.blue() * a + page.blue() * (1 - a)));
        int close = 0;
        for (int y = symbol.top(); y <= symbol.bottom(); ++y)
            for (int x = symbol.left(); x <= symbol.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (distance(c, page) * 2 > distance(full, page) && distance(c, full) < distance(c, page)) ++close;
            }
        test::saveScreenshot(image, QStringLiteral("Load"), QStringLiteral("disclosure-heading"), ap);
        EXPECT_GT(close, 4) << "no symbol in its tone, appearance " << static_cast<int>(ap);
        EXPECT_GE(toggle->sizeHint().width(), toggle->fontMetrics().horizontalAdvance(toggle->text()) +
                                                  static_cast<int>(toggle->symbolRect().right()));
    }
}

// The load section's prominent buttons are filled with its tint, darkened
// until their white text reads, in both appearances and after a switch.
// A narrow column wraps between figures, never between an arrow or a number
// and what belongs to it.
TEST(LoadResultViewsTest, FiguresStayWholeWhereTheirLinesWrap) {
    const QString nb(QChar(0x00A0));
    struct Case {
        QString text;
        QString shown;
    };
    for (const auto& c : std::vector<Case>{
             {QStringLiteral("↓ 98,2 Mbps · ↑ 88,7 Mbps"),
              "↓" + nb + "98,2" + nb + "Mbps · ↑" + nb + "88,7" + nb + "Mbps"},
             {QStringLiteral("média 18% · memória até 88 MB"), "média 18% · memória até 88" + nb + "MB"},
             {QStringLiteral("306 bytes recebidos · 2 min 05 s"),
              "306" + nb + "bytes recebidos · 2" + nb + "min 05" + nb + "s"},
             {QStringLiteral("20 tentativas · 20 aceitas"), QStringLiteral("20 tentativas · 20 aceitas")},
         })
        EXPECT_EQ(LoadViewText::keepingFiguresWhole(c.text).toStdString(), c.shown.toStdString());
}

TEST(LoadResultViewsTest, TintedButtonKeepsTheLoadTintAcrossAppearances) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Emitir laudo…"));
    LoadTintedButton::apply(*button);
    layout->addWidget(button);
    Theme::apply(window, Appearance::light);
    window.resize(300, 80);
    window.show();
    QApplication::processEvents();
    const QColor tint = Theme::fillUnderWhiteText(Theme::mark(FeatureCatalog::tint(Feature::load)));
    EXPECT_GE(Theme::contrast(Qt::white, tint), 4.5);
    for (auto ap : {Appearance::light, Appearance::dark, Appearance::light}) {
        Theme::apply(window, ap);
        QApplication::processEvents();
        EXPECT_EQ(button->styleSheet(), LoadTintedButton::sheet(*button));
        const QImage image = button->grab().toImage();
        const QColor fill = image.pixelColor(6, image.height() / 2);
        EXPECT_LT(std::abs(fill.red() - tint.red()) + std::abs(fill.green() - tint.green()) +
                      std::abs(fill.blue() - tint.blue()),
                  12)
            << fill.name().toStdString();
    }
}

}  // namespace
}  // namespace kestrava
