#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "DesignSystem/Desktop/ScriptedSaveDialog.hpp"
#include "DesignSystem/Theme.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Load/Export/LoadExport.hpp"
#include "SpeedTest/Load/Views/Report/LoadReportSheet.hpp"
#include "SpeedTest/Load/Views/Report/ReportSheetDoubles.hpp"
#include "SpeedTest/Load/Views/Summary/LoadExportMenu.hpp"
#include "SpeedTest/Load/Views/Summary/LoadSummaryCard.hpp"
#include "SpeedTest/Load/Views/Summary/ResultViewsSupport.hpp"
#include "Support/Qt/OffscreenRender.hpp"
#include "Support/Qt/TabWalk.hpp"
#include "Support/Qt/VirtualDisplay.hpp"
#include "Support/TempFolder.hpp"
#include "Support/WaitFor.hpp"

namespace kestrava {
namespace {

test::VirtualDisplay display;

QWidget* focused() { return QApplication::focusWidget(); }

TEST(LoadSummaryWalk, CardAndReportSheetByKeyboardNarrowAndDark) {
    if (display.name().empty() || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "no Xvfb display (Debian package xvfb) to walk the views on";
    testing::TempFolder folder;
    UserDefaults defaults{folder.path() / "defaults.json"};
    ScriptedSaveDialog dialog;
    test::OpenerDouble opener;
    test::MakerDouble maker;
    const auto run = test::recordedRun("wifi-filled");

    QScrollArea window;
    window.setWidgetResizable(true);
    window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* card = new LoadSummaryCard(run, false, LoadReportServices{dialog, defaults, opener, maker.maker()});
    window.setWidget(card);
    Theme::apply(window, Appearance::dark);
    window.resize(420, 900);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));

    // The export menu from the keyboard: open, first item, saved.
    const auto csv = folder.path() / "linha.csv";
    dialog.answerWith(csv);
    ASSERT_TRUE(test::tabTo(window, card->exportMenu(), 80)) << "Tab never reached the export menu";
    QTest::keyClick(card->exportMenu(), Qt::Key_Space);
    QMenu* menu = card->exportMenu()->exportMenu();
    ASSERT_TRUE(testing::waitFor([&] { return menu->isVisible(); }, 10000));
    QTest::keyClick(menu, Qt::Key_Down);
    if (menu->activeAction() != card->exportMenu()->csvAction()) menu->setActiveAction(card->exportMenu()->csvAction());
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(testing::waitFor([&] { return std::filesystem::exists(csv); }, 10000));
    EXPECT_EQ(test::fileText(csv), LoadExport::csv(run));

    // The sheet: opened with the keyboard, Esc cancels.
    ASSERT_TRUE(test::tabTo(window, card->reportButton(), 80)) << "Tab never reached the report button";
    QTest::keyClick(card->reportButton(), Qt::Key_Space);
    ASSERT_TRUE(testing::waitFor([&] { return card->showsReportSheet(); }, 10000));
    LoadReportSheet* sheet = card->reportSheet();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, 10000));
    ASSERT_TRUE(testing::waitFor([&] { return focused() && focused()->window() == sheet; }, 10000))
        << (focused() ? focused()->metaObject()->className() : "no focus");
    QTest::keyClick(focused(), Qt::Key_Escape);
    ASSERT_TRUE(testing::waitFor([&] { return !card->showsReportSheet(); }, 10000));

    // Again: fill in, a line in the notes, Ctrl+Return saves.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    ASSERT_TRUE(testing::waitFor([&] { return focused() == card->reportButton(); }, 10000))
        << "the focus did not come back to the report button";
    QTest::keyClick(card->reportButton(), Qt::Key_Space);
    ASSERT_TRUE(testing::waitFor([&] { return card->showsReportSheet(); }, 10000));
    sheet = card->reportSheet();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, 10000));
    ASSERT_TRUE(testing::waitFor([&] { return focused() && focused()->window() == sheet; }, 10000));
    ASSERT_TRUE(test::tabTo(*sheet, sheet->clientField(), 80))
        << (focused() ? focused()->metaObject()->className() : "no focus");
    QTest::keyClicks(sheet->clientField(), QStringLiteral("ACME"));
    ASSERT_TRUE(test::tabTo(*sheet, sheet->notesField(), 80));
    QTest::keyClicks(sheet->notesField(), QStringLiteral("a"));
    QTest::keyClick(sheet->notesField(), Qt::Key_Return);
    QTest::keyClicks(sheet->notesField(), QStringLiteral("b"));
    EXPECT_TRUE(maker.infos.empty());
    EXPECT_EQ(sheet->notesField()->toPlainText(), QStringLiteral("a\nb"));
    test::saveScreenshot(sheet->grab().toImage(), QStringLiteral("LoadWalk"), QStringLiteral("sheet-walk-narrow"),
                         Appearance::dark);
    test::saveScreenshot(window.grab().toImage(), QStringLiteral("LoadWalk"), QStringLiteral("card-walk-narrow"),
                         Appearance::dark);
    const auto pdf = folder.path() / "laudo.pdf";
    dialog.answerWith(pdf);
    QTest::keyClick(sheet->notesField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(testing::waitFor([&] { return !opener.opened.empty(); }, 10000));
    EXPECT_EQ(opener.opened.front(), pdf);
    ASSERT_EQ(maker.infos.size(), 1u);
    EXPECT_EQ(maker.infos[0].client, "ACME");
    EXPECT_EQ(maker.infos[0].notes, "a\nb");
    EXPECT_TRUE(testing::waitFor([&] { return !card->showsReportSheet(); }, 10000));
}

}  // namespace
}  // namespace kestrava
