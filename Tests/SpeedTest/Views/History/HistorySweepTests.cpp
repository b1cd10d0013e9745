// The history screen at the four widths in light, dark and switched to dark:
// empty, with thirty tests, and with one test selected.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "DesignSystem/Desktop/ScriptedSaveDialog.hpp"
#include "SpeedTest/Views/History/HistoryFixtures.hpp"
#include "SpeedTest/Views/History/SpeedHistoryView.hpp"
#include "SpeedTest/Views/SweepSupport.hpp"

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

}  // namespace
}  // namespace kestrava::test
