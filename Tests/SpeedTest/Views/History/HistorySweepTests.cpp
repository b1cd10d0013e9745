// The history screen at the four widths in light, dark and switched to dark:
// empty, with thirty tests, and with one test selected.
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
    sweepScreen(
        QStringLiteral("SpeedTest/Sweep"), QStringLiteral("history-full"),
        [&](QWidget* parent) { return new SpeedHistoryView(*full.history, dialog, parent); }, wholePage());

    const auto selected =
        wholePage([](QWidget& screen) { static_cast<SpeedHistoryView&>(screen).setSelection({idOf(101)}); });
    sweepScreen(
        QStringLiteral("SpeedTest/Sweep"), QStringLiteral("history-selected"),
        [&](QWidget* parent) { return new SpeedHistoryView(*full.history, dialog, parent); }, selected);
}

}  // namespace
}  // namespace kestrava::test
