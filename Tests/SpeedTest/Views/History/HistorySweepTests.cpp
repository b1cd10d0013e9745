// The history screen at the four widths in light, dark and switched to dark:
// empty, with thirty tests, and with one test selected; and its pop-ups open
// (the interface list and the table's menu) over it.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "DesignSystem/Desktop/ScriptedSaveDialog.hpp"
#include "DesignSystem/PageScaffold.hpp"
#include "SpeedTest/Views/History/HistoryFixtures.hpp"
#include "SpeedTest/Views/History/HistoryTable.hpp"
#include "SpeedTest/Views/History/SpeedHistoryView.hpp"
#include "SpeedTest/Views/SweepSupport.hpp"
#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava::test {
namespace {

using namespace testing::history;

TEST(SpeedHistoryViewSweep, EmptyFullAndSelectedAtEveryWidth) {
    ScriptedSaveDialog dialog;
    SeededHistory empty({});
    sweepScreen(
        QStringLiteral("SpeedTest/Sweep"), QStringLiteral("history-empty"),
        [&](QWidget* parent) { return new SpeedHistoryView(*empty.history, dialog, parent); }, wholePage());

    SeededHistory full(thirty());
    // 520 too: where the table's columns first scroll sideways.
    auto fullOptions = wholePage();
    fullOptions.widths = {480, 520, 720, 1100, 1400};
    sweepScreen(
        QStringLiteral("SpeedTest/Sweep"), QStringLiteral("history-full"),
        [&](QWidget* parent) { return new SpeedHistoryView(*full.history, dialog, parent); }, fullOptions);

    // One step sideways where the columns scroll: the dates stay at the left.
    auto sideways = wholePage(
        [](QWidget& screen) { static_cast<SpeedHistoryView&>(screen).table()->horizontalScrollBar()->setValue(1); });
    sideways.widths = {480, 520, 720};
    sweepScreen(
        QStringLiteral("SpeedTest/Sweep"), QStringLiteral("history-sideways"),
        [&](QWidget* parent) { return new SpeedHistoryView(*full.history, dialog, parent); }, sideways);

    // The newest test selected: its row in the table, its detail below. The
    // table reaches down to the window's bottom, so the window is grown
    // until the page stops growing with it.
    const auto selected = wholePage([](QWidget& screen) {
        static_cast<SpeedHistoryView&>(screen).setSelection({idOf(115)});
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            showWholePage(screen);
            QWidget* window = screen.window();
            window->resize(window->width(), std::max(window->height(), window->minimumSizeHint().height()));
            QCoreApplication::sendPostedEvents();
        }
    });
    sweepScreen(
        QStringLiteral("SpeedTest/Sweep"), QStringLiteral("history-selected"),
        [&](QWidget* parent) { return new SpeedHistoryView(*full.history, dialog, parent); }, selected);
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The window with the pop-up drawn over it where it opened.
QImage withPopup(QWidget& window, QWidget& popup) {
    QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.drawPixmap(popup.geometry().topLeft() - window.geometry().topLeft(), popup.grab());
    return image;
}

// The interface list and the table's menu, open at each width in each
// appearance: in the window's look, every entry whole, the menu's rows as
// tall as the list's.
TEST(SpeedHistoryViewSweep, PopupsOpenAtEveryWidth) {
    ScriptedSaveDialog dialog;
    SeededHistory full(thirty());
    for (const int width : kSweepWidths)
        for (const auto& appearance : appearanceCases) {
            QWidget window;
            Theme::apply(window, appearance.first);
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            auto* view = new SpeedHistoryView(*full.history, dialog);
            column->addWidget(view);
            window.resize(width, 900);
            window.show();
            settle();
            if (appearance.shown != appearance.first) {
                Theme::apply(window, appearance.shown);
                settle();
            }
            const std::string where = std::to_string(width) + " px " + appearance.name;
            const QString suffix = QStringLiteral("%1%2").arg(width).arg(
                appearance.first == appearance.shown ? QString() : QStringLiteral("-switched"));

            QComboBox* picker = view->interfacePicker();
            picker->showPopup();
            settle();
            QAbstractItemView* list = picker->view();
            EXPECT_EQ(Theme::appearance(list->palette()), appearance.shown) << where;
            EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0)) << where << ": an entry is cut";
            const int listRow = list->visualRect(picker->model()->index(0, 0)).height();
            saveScreenshot(withPopup(window, *list->window()), QStringLiteral("SpeedTest/Sweep"),
                           QStringLiteral("history-interface-list-%1").arg(suffix), appearance.shown);
            picker->hidePopup();

            HistoryTable* table = view->table();
            view->page()->ensureWidgetVisible(table, 0, 0);
            settle();
            QMenu* menu = table->makeContextMenu(table->idsForMenuAt(QPoint(20, 10)), table);
            menu->popup(table->viewport()->mapToGlobal(QPoint(20, 10)));
            settle();
            EXPECT_EQ(Theme::appearance(menu->palette()), appearance.shown) << where;
            for (QAction* action : menu->actions()) EXPECT_EQ(menu->actionGeometry(action).height(), listRow) << where;
            EXPECT_GE(menu->width(), menu->sizeHint().width()) << where;
            saveScreenshot(withPopup(window, *menu), QStringLiteral("SpeedTest/Sweep"),
                           QStringLiteral("history-table-menu-%1").arg(suffix), appearance.shown);
            menu->hide();
            delete menu;
        }
}

}  // namespace
}  // namespace kestrava::test
