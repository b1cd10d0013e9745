// The history screen walked by keyboard alone on a real display, at a narrow
// and a wide size, light and dark: Tab through the filters into the table,
// arrows and Ctrl+A select, Delete asks and Escape keeps everything,
// Ctrl+Shift+E exports what the table shows.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "DesignSystem/Desktop/ScriptedSaveDialog.hpp"
#include "DesignSystem/PageScaffold.hpp"
#include "SpeedTest/Results/SpeedHistoryCSV.hpp"
#include "SpeedTest/Views/History/HistoryFixtures.hpp"
#include "SpeedTest/Views/History/HistoryTable.hpp"
#include "SpeedTest/Views/History/SpeedHistoryView.hpp"
#include "SpeedTest/Views/KeyboardWalk.hpp"
#include "Support/Qt/LayoutSettle.hpp"
#include "Support/Qt/VirtualDisplay.hpp"

namespace kestrava::test {
namespace {

using namespace testing::history;
const QString shots = QStringLiteral("history/walk");

// The walk's own X server, started before the QApplication.
VirtualDisplay display;

using walk::key;
using walk::pump;
using walk::tabTo;
using walk::textsFit;

TEST(HistoryWalk, KeyboardAloneAtTwoWidths) {
    if (display.name().empty() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "no Xvfb display (Debian package xvfb) to walk the screen on";
    SeededHistory seeded(thirty());
    ScriptedSaveDialog dialog;
    SpeedHistoryView view(*seeded.history, dialog);
    view.resize(1400, 1000);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, 10000));
    pump();
    auto* table = view.table();
    QAbstractButton *all = nullptr, *internet = nullptr;
    for (auto* b : view.filterBar()->findChildren<QAbstractButton*>()) {
        if (b->text() == QStringLiteral("Todos")) all = b;
        if (b->text() == QStringLiteral("Internet")) internet = b;
    }
    ASSERT_TRUE(all && internet);

    int exports = 0;
    for (int width : {520, 1400}) {
        for (auto a : {Appearance::light, Appearance::dark}) {
            Theme::apply(view, a);
            view.resize(width, 1000);
            pump();
            const QString size = QString::number(width);
            view.setFocus(Qt::OtherFocusReason);

            // The kinds are one Tab stop: arrows move along them, Space picks.
            ASSERT_TRUE(tabTo(all)) << width;
            key(Qt::Key_Right);
            ASSERT_EQ(QApplication::focusWidget(), internet) << width;
            key(Qt::Key_Space);
            EXPECT_EQ(view.filter().kind, HistoryFilter::Kind::internet) << width;
            EXPECT_EQ(view.countLabel()->text(), QStringLiteral("15 testes"));
            ASSERT_TRUE(tabTo(view.interfacePicker())) << width;
            saveScreenshot(view.grab().toImage(), shots, "filters-" + size, a);
            ASSERT_TRUE(tabTo(internet)) << width;
            key(Qt::Key_Left);
            key(Qt::Key_Space);
            EXPECT_EQ(view.filter().kind, HistoryFilter::Kind::all) << width;

            // Into the table: the first row, then the one below.
            ASSERT_TRUE(tabTo(table)) << width;
            key(Qt::Key_Home, Qt::ControlModifier);
            key(Qt::Key_Down);
            ASSERT_EQ(view.selection().size(), 1u) << width;
            ASSERT_TRUE(view.selectedView()) << width;
            saveScreenshot(view.grab().toImage(), shots, "row-" + size, a);

            // Ctrl+A takes all thirty; Delete asks, Escape keeps them.
            key(Qt::Key_A, Qt::ControlModifier);
            EXPECT_EQ(view.selection().size(), 30u) << width;
            key(Qt::Key_Delete);
            QMessageBox* ask = view.deletionDialog();
            ASSERT_TRUE(ask && ask->isVisible()) << width;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(ask, 10000));
            QTest::keyClick(ask, Qt::Key_Escape);
            pump();
            EXPECT_FALSE(ask->isVisible()) << width;
            EXPECT_TRUE(view.pendingDeletion().empty());
            EXPECT_EQ(seeded.history->results().size(), 30u);
            // Back in the window (a window manager would do it; Xvfb has
            // none), the focus is on the table again.
            view.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&view, 10000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == table; }, 10000)) << width;

            // Ctrl+Shift+E writes what the table shows.
            const auto target = seeded.folder.path() / ("walk-" + size.toStdString() + ".csv");
            dialog.answerWith(target);
            key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
            ++exports;
            ASSERT_EQ(dialog.requests().size(), static_cast<std::size_t>(exports));
            std::ifstream in(target, std::ios::binary);
            const std::string written((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(written, SpeedHistoryCSV::make(view.tableRows())) << width;

            // Nothing wider than the window, no text over another or cut off.
            EXPECT_TRUE(settleLayout(view)) << width;
            EXPECT_LE(view.page()->widget()->width(), view.page()->viewport()->width()) << width;
            textsFit(*view.page()->widget(), width);
            saveScreenshot(view.grab().toImage(), shots, "walk-" + size, a);
        }
    }
}

}  // namespace
}  // namespace kestrava::test
