#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "DesignSystem/MetricTile.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadDashboardFixture.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadKPIGrid.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadStatusStrip.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadTimelineCard.hpp"
#include "Support/Qt/TabWalk.hpp"
#include "Support/Qt/VirtualDisplay.hpp"

namespace kestrava::testing {
namespace {

test::VirtualDisplay display;

// What the test waits for now, for the watchdog's report.
std::atomic<const char*> waitingFor{"the test to start"};

// A run that hangs (in the test, its tear-down or the model's end) ends the
// binary with what it waited for, long before the runner's own time-out: the
// test takes seconds even loaded, so a minute without its end is a fault.
class Watchdog : public ::testing::EmptyTestEventListener {
public:
    static constexpr auto bound = std::chrono::seconds(60);

    void OnTestStart(const ::testing::TestInfo&) override {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, bound, [this] { return ended_; })) return;
            std::fprintf(stderr, "watchdog: the test still waits after %lld s for %s\n",
                         static_cast<long long>(bound.count()), waitingFor.load());
            std::fflush(stderr);
            std::abort();
        });
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    std::thread thread_;
};

[[maybe_unused]] const bool watched = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
    return true;
}();

void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

QRect in(const QWidget* w, const QWidget* root) { return {w->mapTo(root, QPoint(0, 0)), w->size()}; }

// Every visible text of the dashboard: inside it, apart from the others, and
// tall enough for its wrapped lines.
void expectTextsFit(const QWidget& root, int width) {
    std::vector<std::pair<QRect, QString>> seen;
    auto check = [&](const QWidget* w, const QString& text) {
        if (!w->isVisibleTo(&root) || text.isEmpty()) return;
        const QRect r = in(w, &root);
        EXPECT_GE(r.left(), 0) << width << " " << text.toStdString();
        EXPECT_LE(r.right(), root.width() - 1) << width << " " << text.toStdString();
        for (const auto& [o, other] : seen)
            EXPECT_FALSE(r.intersects(o)) << width << " " << text.toStdString() << " / " << other.toStdString();
        seen.emplace_back(r, text);
    };
    for (const auto* l : root.findChildren<TextLabel*>()) {
        check(l, l->text());
        if (l->maxLines() == 0 && l->isVisibleTo(&root))
            EXPECT_FALSE(l->isTruncated(l->width())) << width << " " << l->text().toStdString();
    }
    for (const auto* l : root.findChildren<QLabel*>()) {
        check(l, l->text());
        if (l->wordWrap() && l->isVisibleTo(&root))
            EXPECT_GE(l->height(), l->heightForWidth(l->width())) << width << " " << l->text().toStdString();
    }
}

TEST_F(DashboardFixture, KeyboardPicksTheChartWindowDuringARunNarrowAndWide) {
    if (display.name().empty() || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "no Xvfb display (Debian package xvfb) to walk the dashboard on";
    window.resize(1400, 1000);
    window.show();
    window.activateWindow();
    waitingFor = "the window to become active";
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000)) << waitingFor.load();
    startExpert(port);
    // About three seconds alone; the margin is for a sanitizer build on a loaded machine.
    waitingFor = "the run to reach its load stage with three samples";
    ASSERT_TRUE(waitFor(
        [&] { return model->state() == LoadTestModel::RunState::running && model->samples().size() >= 3; }, 20000))
        << waitingFor.load() << ": state " << static_cast<int>(model->state()) << ", " << model->samples().size()
        << " samples";
    settle();

    // Tab reaches every window button, Space picks it; picking the chosen one keeps it.
    auto* card = dashboard->timelineCard();
    for (const LoadChartWindow w :
         {LoadChartWindow::oneMinute, LoadChartWindow::thirtyMinutes, LoadChartWindow::all, LoadChartWindow::all}) {
        auto* button = card->windowButton(w);
        ASSERT_TRUE(test::tabTo(window, button, 40)) << "Tab never reached " << label(w);
        QTest::keyClick(button, Qt::Key_Space);
        settle();
        EXPECT_EQ(dashboard->window(), w);
        for (const LoadChartWindow other : allLoadChartWindows)
            EXPECT_EQ(card->windowButton(other)->isChecked(), other == w) << label(other);
        // Samples go on arriving; the chart takes each within a refresh.
        waitingFor = "the chart to take the samples that arrived";
        EXPECT_TRUE(
            waitFor([&] { return dashboard->chartedSamples() == visibleSamples(model->samples(), w).size(); }, 5000))
            << label(w) << ": " << dashboard->chartedSamples() << " charted of "
            << visibleSamples(model->samples(), w).size();
    }

    for (const int width : {480, 899, 1400}) {
        window.resize(width, 1000);
        settle();
        EXPECT_EQ(dashboard->window(), LoadChartWindow::all) << "resizing keeps the window";
        EXPECT_LE(dashboard->width(), window.viewport()->width());
        // The tiles flow into as many columns of at least 170 points as fit.
        const auto* grid = dashboard->figureGrid();
        const int columns = LoadKPIGrid::columnsFor(grid->width());
        for (const auto* tile : grid->tileWidgets()) EXPECT_GE(tile->width(), columns > 1 ? 170 : 1) << width;
        EXPECT_EQ(card->sideBySide(), card->width() >= 640) << width;
        for (const Appearance ap : {Appearance::dark, Appearance::light}) {
            Theme::apply(window, ap);
            settle();
            test::saveScreenshot(dashboard->grab().toImage(), QStringLiteral("LoadDashboard"),
                                 QStringLiteral("walk-live-%1").arg(width), ap);
        }
        expectTextsFit(*dashboard, width);
    }
    // Still picked by keyboard after all the resizing.
    auto* five = card->windowButton(LoadChartWindow::fiveMinutes);
    ASSERT_TRUE(test::tabTo(window, five, 40));
    QTest::keyClick(five, Qt::Key_Space);
    settle();
    EXPECT_EQ(dashboard->window(), LoadChartWindow::fiveMinutes);
    waitingFor = "the run to stop";
    stopAndWait();
    waitingFor = "the tear-down: the model's end, the history's file work, the probe's stop";
}

}  // namespace
}  // namespace kestrava::testing
