#include "LoadScreenFixture.hpp"
#include "Support/Qt/ScreenSweep.hpp"

#include <QScrollArea>

#include "DesignSystem/PageHeader.hpp"
#include "DesignSystem/PageScaffold.hpp"
#include "SpeedTest/Load/Views/LoadPathTable.hpp"
#include "SpeedTest/Load/Views/LoadSpeedTable.hpp"
#include "SpeedTest/Load/Views/LoadViewsFixtures.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadEventsCard.hpp"

namespace kestrava::testing {
namespace {

using State = LoadTestModel::RunState;

// The load-test screen looked at as a person does: four widths, made light,
// made dark and switched to dark, idle with each panel and during a run.
class LoadScreenSweepTest : public LoadScreenFixture {
protected:
    // The probe found first, so every screen of the sweep shows it.
    void discover() {
        open();
        ASSERT_TRUE(until([&] { return !lan->probes().empty() && screen->canStart(); }));
    }
    std::function<QWidget*(QWidget*)> makeScreen() {
        return [this](QWidget* parent) {
            auto* view = new LoadTestView(*model, *lan, *selection, defaults, nullptr, nullptr, {}, parent);
            view->setReportServices({dialog, defaults, opener, {}});
            return view;
        };
    }
    test::SweepOptions options() {
        test::SweepOptions o;
        // The models' work reaches the screens while the sweep waits.
        // The page scrolls: the window is made as tall as its content, so
        // the whole page is in the picture.
        o.prepare = [this](QWidget& page) {
            // The screen's first search of the network has ended and all the
            // models' work it caused has reached the screen.
            auto* view = dynamic_cast<LoadTestView*>(&page);
            ASSERT_TRUE(view);
            ASSERT_TRUE(until([&] {
                return view->discovery()->starts() > 0 && !lan->isDiscovering() && main.drain() == 0;
            })) << "the screen's first search never ended";
            auto* scroll = qobject_cast<QScrollArea*>(&page);
            if (!scroll || !scroll->widget()) return;
            QWidget* content = scroll->widget();
            const int w = scroll->viewport()->width();
            const int h = content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
            page.setMinimumHeight(std::min(h + 2 * scroll->frameWidth() + 4, 2990));
        };
        return o;
    }
};

TEST_F(LoadScreenSweepTest, NormalPanelIdle) {
    model->setPanelMode(LoadPanelMode::normal);
    discover();
    test::sweepScreen(QStringLiteral("LoadTestView/sweep"), QStringLiteral("normal-idle"), makeScreen(), options());
}

TEST_F(LoadScreenSweepTest, ExpertPanelIdle) {
    quietExpert(20, true);
    discover();
    test::sweepScreen(QStringLiteral("LoadTestView/sweep"), QStringLiteral("expert-idle"), makeScreen(), options());
}

// Two probes bring who measures and "Trocar" to the target card, at every width.
TEST_F(LoadScreenSweepTest, TwoProbesIdle) {
    auto second = startSecondProbe();
    lan->discoveryTargets = std::vector<IPv4Address>{IPv4Address(127, 0, 0, 1), IPv4Address(127, 0, 0, 2)};
    model->setPanelMode(LoadPanelMode::normal);
    open();
    ASSERT_TRUE(until([&] { return lan->probes().size() == 2 && screen->canStart(); }));
    test::sweepScreen(QStringLiteral("LoadTestView/sweep"), QStringLiteral("two-probes-idle"), makeScreen(), options());
    screen.reset();
    second->stop();
}

TEST_F(LoadScreenSweepTest, DashboardDuringARunAndTheResultAfterIt) {
    quietExpert(10, true);
    discover();
    startButton()->click();
    ASSERT_TRUE(until([&] { return model->state() == State::running && model->level() >= 20; }, 60s));
    // Held until the held level is sustained, so no new events change the
    // page's height between pictures.
    model->pauseRamp();
    ASSERT_TRUE(until(
        [&] {
            return model->maxStableLevel() == model->level() &&
                   screen->dashboard()->eventsCard()->rowCount() == model->events().size();
        },
        60s))
        << "the held level was never sustained";
    auto live = options();
    // Live figures move between the two dark pictures.
    live.switchedTolerance = 0.03;
    test::sweepScreen(QStringLiteral("LoadTestView/sweep"), QStringLiteral("expert-running"), makeScreen(), live);
    model->stop();
    ASSERT_TRUE(until([&] { return model->state() == State::idle && model->lastSummary(); }, 60s));
    auto result = options();
    result.prepare = [prepare = result.prepare](QWidget& page) {
        prepare(page);
        // The result's speed and load path tables show every text whole (their
        // last columns were cut mid-word at 480 px).
        const std::string width = std::to_string(page.window()->width()) + " px";
        const auto speeds = page.findChildren<LoadSpeedTable*>();
        const auto paths = page.findChildren<LoadPathTable*>();
        EXPECT_EQ(speeds.size(), 1) << width;
        EXPECT_EQ(paths.size(), 1) << width;
        std::vector<const QWidget*> tables(speeds.begin(), speeds.end());
        tables.insert(tables.end(), paths.begin(), paths.end());
        for (const QWidget* table : tables)
            for (const std::string& cut : test::cutTexts(*table)) ADD_FAILURE() << width << ": " << cut;
    };
    test::sweepScreen(QStringLiteral("LoadTestView/sweep"), QStringLiteral("expert-result"), makeScreen(), result);
}

// In a window of ordinary height the Expert panel's own button is below the
// fold, side by side as well as stacked: the status carries a stop beside
// its chips (the network held near its peak, the level sustained).
TEST_F(LoadScreenSweepTest, ExpertRunInAWindowOfOrdinaryHeight) {
    quietExpert(10, true);
    auto s = model->settings();
    s.backgroundEnabled = true;
    model->setSettings(s);
    discover();
    startButton()->click();
    ASSERT_TRUE(until([&] { return model->state() == State::running && model->level() >= 20; }, 60s));
    model->pauseRamp();
    ASSERT_TRUE(until(
        [&] {
            return model->maxStableLevel() == model->level() && model->backgroundTargetRxMbps() &&
                   screen->dashboard()->eventsCard()->rowCount() == model->events().size();
        },
        60s))
        << "the held level was never sustained";
    auto live = options();
    live.maxHeight = 900;
    live.widths = {480, 720, 1100, 1400};
    live.prepare = [this](QWidget& page) {
        auto* view = dynamic_cast<LoadTestView*>(&page);
        ASSERT_TRUE(view);
        page.setMinimumHeight(900);
        page.window()->resize(page.window()->width(), 900);
        ASSERT_TRUE(until([&] {
            return page.height() == 900 && view->runStopButton()->isVisible() && main.drain() == 0;
        })) << "no stop beside the status, "
            << page.width() << " px";
        EXPECT_FALSE(view->panelStopInView()) << page.width() << " px";
    };
    live.switchedTolerance = 0.03;
    test::sweepScreen(QStringLiteral("LoadTestView/sweep"), QStringLiteral("expert-running-900"), makeScreen(), live);
    model->stop();
    ASSERT_TRUE(until([&] { return model->state() == State::idle; }, 60s));
}

// A Normal run holds the network near its peak: the status carries the
// background chip and, stacked, the stop beside it.
TEST_F(LoadScreenSweepTest, NormalRunWithTheNetworkHeldNearItsPeak) {
    model->setPanelMode(LoadPanelMode::normal);
    model->addToTarget(-100000);
    discover();
    startButton()->click();
    ASSERT_TRUE(until(
        [&] {
            // All open and the target sustained, so the pictures follow no
            // climb and no "Sustentado" arrives between them.
            return model->state() == State::running && !model->samples().empty() &&
                   model->samples().back().active >= model->normalTarget() && model->backgroundTargetRxMbps() &&
                   model->maxStableLevel() == model->level() &&
                   screen->dashboard()->eventsCard()->rowCount() == model->events().size();
        },
        60s))
        << "the run never reached its target";
    auto live = options();
    live.switchedTolerance = 0.03;
    test::sweepScreen(QStringLiteral("LoadTestView/sweep"), QStringLiteral("normal-running"), makeScreen(), live);
    model->stop();
    ASSERT_TRUE(until([&] { return model->state() == State::idle; }, 60s));
}

}  // namespace
}  // namespace kestrava::testing
