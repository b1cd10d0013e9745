#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <fstream>
#include <nlohmann/json.hpp>

#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"
#include "SpeedTest/Load/Views/LoadFindingsSection.hpp"
#include "SpeedTest/Load/Views/LoadNormalUsePanel.hpp"
#include "SpeedTest/Load/Views/LoadPathSection.hpp"
#include "SpeedTest/Load/Views/LoadScoreRing.hpp"
#include "SpeedTest/Load/Views/LoadSpeedTable.hpp"
#include "SpeedTest/Load/Views/LoadTipsSection.hpp"
#include "SpeedTest/Load/Views/LoadViewsFixtures.hpp"
#include "Support/Qt/OffscreenRender.hpp"
#include "Support/Qt/TabWalk.hpp"
#include "Support/Qt/VirtualDisplay.hpp"

namespace kestrava {
namespace {

test::VirtualDisplay display;

void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

QRect in(const QWidget* w, const QWidget* root) { return {w->mapTo(root, QPoint(0, 0)), w->size()}; }

TEST(LoadViewsWalk, KeyboardThroughTheResultViewsNarrowAndWideInBothAppearances) {
    if (display.name().empty() || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "no Xvfb display (Debian package xvfb) to walk the views on";
    const auto a = test::loadAnalysisOf("wifi-filled");
    ASSERT_FALSE(a.tips().empty());

    QScrollArea window;
    window.setWidgetResizable(true);
    window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    auto* ring = new LoadScoreRing(a.score, a.grade, 132, QStringLiteral("estabilidade"));
    auto* findings = new LoadFindingsSection(a);
    auto* table = new LoadSpeedTable(a.rates);
    auto* panel = new LoadNormalUsePanel(a.normalUse);
    auto* tips = new LoadTipsSection(a.tips());
    auto* path = new LoadPathSection(a.path.value_or(test::steppedLoadPath()));
    const std::vector<QWidget*> parts{ring, findings, table, panel, tips, path};
    layout->addWidget(ring, 0, Qt::AlignLeft);
    for (auto* w : parts)
        if (w != ring) layout->addWidget(w);
    layout->addStretch();
    window.setWidget(column);
    Theme::apply(window, Appearance::dark);
    window.resize(480, 900);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));

    // Open, close and reopen the tips from the keyboard, then leave them closed.
    ASSERT_TRUE(test::tabTo(window, tips->toggle(), 40)) << "Tab never reached the tips";
    const bool open = tips->expanded();
    QTest::keyClick(tips->toggle(), Qt::Key_Space);
    EXPECT_NE(tips->expanded(), open);
    if (!tips->expanded()) {
        QTest::keyClick(tips->toggle(), Qt::Key_Space);
        EXPECT_TRUE(tips->expanded());
    }
    QTest::keyClick(tips->toggle(), Qt::Key_Space);
    EXPECT_FALSE(tips->expanded());
    // Tab goes on from the tips to the path's step table, which opens by keyboard too.
    ASSERT_TRUE(test::tabTo(window, path->toggle(), 40)) << "Tab never reached the path's table";
    const bool table0 = path->showsTable();
    QTest::keyClick(path->toggle(), Qt::Key_Space);
    EXPECT_NE(path->showsTable(), table0);
    if (!path->showsTable()) QTest::keyClick(path->toggle(), Qt::Key_Space);
    EXPECT_TRUE(path->showsTable());
    settle();

    for (const int width : {480, 1400}) {
        window.resize(width, 1000);
        settle();
        for (const Appearance ap : {Appearance::dark, Appearance::light}) {
            Theme::apply(window, ap);
            settle();
            test::saveScreenshot(column->grab().toImage(), QStringLiteral("Load"),
                                 QStringLiteral("walk-results-%1").arg(width), ap);
            EXPECT_FALSE(tips->expanded()) << "the tips reopened on their own";
        }
        // Nothing wider than the window: the views never scroll sideways.
        EXPECT_LE(column->width(), window.viewport()->width()) << width;
        // The tables wrap their columns onto bands rather than scroll: every text whole in the window.
        EXPECT_TRUE(column->findChildren<QScrollArea*>().empty()) << width;
        for (const std::string& cut : test::cutTexts(*column)) ADD_FAILURE() << width << ": " << cut;
        std::vector<QRect> rects;
        for (auto* w : parts) {
            if (!w->isVisibleTo(column)) continue;
            const QRect r = in(w, column);
            EXPECT_LE(r.right(), column->width() - 1) << width << " " << w->metaObject()->className();
            for (const auto& o : rects) EXPECT_FALSE(r.intersects(o)) << width << " " << w->metaObject()->className();
            rects.push_back(r);
        }
        // Texts stay inside, apart from each other, wrapped rather than cut.
        std::vector<std::pair<QRect, QString>> labels;
        for (auto* l : column->findChildren<QLabel*>()) {
            if (!l->isVisibleTo(column) || l->text().isEmpty()) continue;
            const QRect r = in(l, column);
            EXPECT_LE(r.right(), column->width() - 1) << width << " " << l->text().toStdString();
            EXPECT_GE(r.left(), 0) << width << " " << l->text().toStdString();
            if (l->wordWrap())
                EXPECT_GE(r.height(), l->heightForWidth(r.width())) << width << " " << l->text().toStdString();
            for (const auto& [o, text] : labels)
                EXPECT_FALSE(r.intersects(o)) << width << " " << l->text().toStdString() << " / " << text.toStdString();
            labels.emplace_back(r, l->text());
        }
    }
    EXPECT_TRUE(path->showsTable());
}

}  // namespace
}  // namespace kestrava
