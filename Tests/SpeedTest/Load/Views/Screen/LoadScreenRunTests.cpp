#include "LoadScreenFixture.hpp"

#include <QScrollBar>

#include "SpeedTest/Load/LoadTestModel/ScriptedProbe.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadKPIGrid.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadStatusStrip.hpp"
#include "SpeedTest/Views/Probe/ProbeFacts.hpp"

namespace kestrava::testing {
namespace {

using State = LoadTestModel::RunState;
using LoadScreenRunTest = LoadScreenFixture;

TEST_F(LoadScreenRunTest, NormalRunStartsStopsWithEscapeAndOffersANewTest) {
    model->addToTarget(-100000);
    open();
    ASSERT_TRUE(until([&] { return !lan->probes().empty() && screen->canStart(); }));
    EXPECT_EQ(screen->targetCard()->identityText().toStdString(), lan->probes().front().displayName());
    ASSERT_TRUE(screen->targetCard()->badge());
    EXPECT_EQ(screen->targetCard()->badge()->text(), "pronto");
    EXPECT_FALSE(screen->targetCard()->switchMenu()->isVisible()) << "one probe: nothing to switch to";
    ASSERT_TRUE(screen->idleHint());
    EXPECT_TRUE(screen->idleHint()->isVisible());
    EXPECT_FALSE(screen->historySlot()->isVisible()) << "no runs stored yet";
    EXPECT_EQ(startTitle(), "Iniciar");
    EXPECT_TRUE(startButton()->isEnabled());
    auto* normal = screen->controlPanel()->normalPanel();
    EXPECT_TRUE(normal->isVisible());
    EXPECT_EQ(normal->targetLabel()->text(), "1.000");
    EXPECT_FALSE(normal->progressLabel()->isVisible());
    shoot(*screen, "normal-ready");

    startButton()->click();
    EXPECT_EQ(startTitle(), "Parar");
    EXPECT_EQ(screen->selectedProbeText(), "127.0.0.1");
    EXPECT_FALSE(screen->controlPanel()->panelPicker()->isEnabled());
    EXPECT_EQ(screen->controlPanel()->panelPicker()->toolTip(), "Pare o teste para trocar de painel.");
    EXPECT_EQ(normal->progressLabel()->text(), "preparando…");
    ASSERT_TRUE(until([&] { return model->state() == State::running && model->level() >= 1000; }, 60s));
    ASSERT_TRUE(until([&] { return normal->stepBadges()[2]->isDone(); }));
    EXPECT_TRUE(normal->stepBadges()[0]->isDone()) << "the peak upload was measured";
    EXPECT_TRUE(normal->stepBadges()[1]->isDone()) << "the network was held at its share";
    EXPECT_FALSE(normal->stepBadges()[3]->isDone());
    ASSERT_TRUE(until([&] { return normal->progressLabel()->text().startsWith("abertas agora: "); }));
    ASSERT_TRUE(screen->targetCard()->badge());
    EXPECT_EQ(screen->targetCard()->badge()->text(), "bombardeando");
    EXPECT_FALSE(screen->targetCard()->refreshButton()->isEnabled());
    shoot(*screen, "normal-running");

    press(screen.get(), Qt::Key_Escape);
    EXPECT_TRUE(until([&] { return model->state() == State::stopping || model->state() == State::idle; }));
    if (model->state() == State::stopping) {
        EXPECT_EQ(startTitle(), "Parando…");
        EXPECT_FALSE(startButton()->isEnabled());
    }
    ASSERT_TRUE(until([&] { return model->state() == State::idle; }, 60s));
    EXPECT_EQ(startTitle(), "Novo teste");
    EXPECT_TRUE(startButton()->isEnabled());
    EXPECT_TRUE(screen->controlPanel()->panelPicker()->isEnabled());
    ASSERT_TRUE(until([&] { return loadHistory->runs().size() == 1; }));
    EXPECT_EQ(loadHistory->runs().front().panelMode, LoadPanelMode::normal);
    EXPECT_FALSE(screen->idleHint()) << "the result takes the how-to card's place";
    ASSERT_TRUE(until([&] { return screen->dashboard()->summaryCard() != nullptr; }));
    ASSERT_TRUE(screen->historyList());
    ASSERT_TRUE(until([&] { return screen->historySlot()->isVisible(); }));
    screen->historyList()->setExpanded(true);
    EXPECT_TRUE(until([&] { return screen->historyList()->lines().size() == 1; }));
    // Esc does nothing without a run.
    press(screen.get(), Qt::Key_Escape);
    EXPECT_EQ(model->state(), State::idle);
    shoot(*screen, "normal-finished");
}

// The running line follows the welcome even when only the address changes:
// a stand-in probe welcomes under the same name from another address, then
// leaves the run waiting for the load to start.
TEST_F(LoadScreenRunTest, TheRunningCardFollowsAWelcomeThatMovesTheAddress) {
    ScriptedProbe moved(R"({"name":"Bancada","version":"9.9.9","features":["load"],"address":"127.0.0.3"})");
    quietExpert(5);
    open();
    DiscoveredProbe target;
    target.address = IPv4Address(127, 0, 0, 1);
    target.tcpPort = moved.port;
    target.name = "Bancada";
    target.version = "9.9.9";
    target.features = std::vector<std::string>{"load"};
    NetworkContext context;
    context.displayName = "Loopback";
    context.interfaceName = "lo";
    model->start(target, std::nullopt, context);
    auto* card = screen->targetCard();
    const auto shownFacts = [&] { return card->facts() ? card->facts()->shownText().toStdString() : std::string(); };
    ASSERT_TRUE(until([&] {
        return card->identityText() == "Bancada" && shownFacts().find("127.0.0.1") != std::string::npos;
    })) << "connecting shows the discovered probe: "
        << shownFacts();
    ASSERT_TRUE(until([&] {
        return (model->probe() && model->probe()->address == IPv4Address(127, 0, 0, 3)) || !model->isRunning();
    })) << "no welcome came";
    ASSERT_TRUE(model->isRunning()) << "the run ended before the welcome was shown";
    EXPECT_TRUE(until([&] { return shownFacts().find("127.0.0.3") != std::string::npos || !model->isRunning(); }));
    EXPECT_NE(shownFacts().find("127.0.0.3"), std::string::npos)
        << (model->isRunning() ? "" : "the run ended first; ") << shownFacts();
    EXPECT_EQ(card->identityText().toStdString(), "Bancada");
    shoot(*screen, "connecting-welcomed");
    model->stop();
    ASSERT_TRUE(until([&] { return model->state() == State::idle; }, 60s));
}

TEST_F(LoadScreenRunTest, ExpertLocksHoldDuringARunAndTheRampIsHeldOnRequest) {
    quietExpert(20, true);
    open();
    auto* expert = screen->controlPanel()->expertPanel();
    ASSERT_TRUE(expert->isVisible());
    EXPECT_FALSE(expert->holdRow()->isVisible());
    EXPECT_EQ(expert->modePicker()->toolTip(), "O que medir");
    ASSERT_TRUE(until([&] { return screen->canStart(); }));
    shoot(*screen, "expert-ready");

    startButton()->click();
    ASSERT_TRUE(until([&] { return model->state() == State::running; }, 60s));
    EXPECT_FALSE(screen->controlPanel()->panelPicker()->isEnabled());
    EXPECT_FALSE(expert->modePicker()->isEnabled());
    EXPECT_EQ(expert->modePicker()->toolTip(), "O modo vale para o teste inteiro: pare para trocar.");
    EXPECT_FALSE(expert->timeLimitMenu()->isEnabled());
    EXPECT_FALSE(screen->targetCard()->refreshButton()->isEnabled());
    // What stays editable during a run.
    EXPECT_TRUE(expert->trafficPicker()->isEnabled());
    EXPECT_TRUE(expert->rampSwitch()->isEnabled());
    EXPECT_TRUE(expert->failureCheck()->isEnabled());
    EXPECT_TRUE(expert->stopActionMenu()->isEnabled());
    EXPECT_TRUE(expert->levelControl()->field()->isEnabled());
    ASSERT_TRUE(expert->holdRow()->isVisible());
    EXPECT_EQ(expert->holdButton()->text(), "Segurar aqui");
    EXPECT_EQ(expert->holdStatus()->text(), "subindo");

    // The ramp moves the run's level: the panel's number follows it, as the
    // status and the tiles do, while the Expert settings keep where it began.
    auto* level = expert->levelControl();
    ASSERT_TRUE(until([&] { return model->level() > 20; }, 30s));
    EXPECT_EQ(level->field()->text().toStdString(), Fmt::integer(model->level()));
    EXPECT_EQ(model->settings().level(), 20);
    // A number typed during the run goes to the run, and stays in the field.
    level->field()->setFocus();
    level->field()->setText("50");
    press(level->field(), Qt::Key_Return);
    EXPECT_EQ(model->level(), 50);
    EXPECT_EQ(level->field()->text().toStdString(), "50");
    // One figure for the target on the screen: the field, the tile and the status.
    auto oneTarget = [&] {
        const std::string n = Fmt::integer(model->level());
        const auto& tiles = screen->dashboard()->figureGrid()->tiles();
        return !tiles.empty() && tiles[0].footnote.rfind("alvo " + n, 0) == 0 &&
               level->field()->text().toStdString() == n &&
               screen->dashboard()->statusStrip()->title()->text().toStdString().find(n) != std::string::npos;
    };
    EXPECT_TRUE(until(oneTarget));

    expert->holdButton()->click();
    EXPECT_TRUE(model->rampPaused());
    EXPECT_EQ(expert->holdButton()->text(), "Retomar a rampa");
    EXPECT_EQ(expert->holdStatus()->text(), "segurando (sustentação)");
    EXPECT_TRUE(std::any_of(model->events().begin(), model->events().end(),
                            [](const LoadEvent& e) { return e.text.rfind("Rampa segurada em ", 0) == 0; }));
    expert->holdButton()->click();
    EXPECT_FALSE(model->rampPaused());
    EXPECT_EQ(expert->holdButton()->text(), "Segurar aqui");
    EXPECT_TRUE(std::any_of(model->events().begin(), model->events().end(),
                            [](const LoadEvent& e) { return e.text == "Rampa retomada."; }));
    shoot(*screen, "expert-running");

    // Switching the ramp off mid-run hides the hold row and dims the card.
    expert->rampSwitch()->click();
    EXPECT_FALSE(model->settings().rampEnabled);
    EXPECT_FALSE(expert->holdRow()->isVisible());
    EXPECT_FALSE(expert->rampContent()->isEnabled());

    startButton()->click();
    ASSERT_TRUE(until([&] { return model->state() == State::idle; }, 60s));
    EXPECT_TRUE(expert->modePicker()->isEnabled());
    EXPECT_TRUE(expert->timeLimitMenu()->isEnabled());
}

// Where on the page the stops of a run stand, seen through the viewport.
struct StopsInView {
    QWidget* viewport;
    LoadStatusStrip* strip;
    LoadStartButton* panelStop;
    LoadStartButton* nearStop;

    bool inView(const QWidget* w) const {
        return w->isVisible() && viewport->rect().contains(QRect(w->mapTo(viewport, QPoint()), w->size()));
    }
    bool besideStatus(const QWidget* w) const {
        const QRect status(strip->mapTo(viewport, QPoint()), strip->size());
        return inView(w) && inView(strip->title()) && status.contains(QRect(w->mapTo(viewport, QPoint()), w->size()));
    }
    // The stops in view now that read "Parar".
    std::vector<LoadStartButton*> shown() const {
        std::vector<LoadStartButton*> out;
        for (auto* b : {panelStop, nearStop})
            if (inView(b) && b->text() == "Parar") out.push_back(b);
        return out;
    }
    // Empty when a stop is within reach of the status in view, and only one
    // is shown where the panel's own is in view; else what is wrong.
    std::string fault() const {
        if (!inView(strip->title())) return "the status is out of view";
        if (inView(panelStop)) {
            if (nearStop->isVisible()) return "two stops beside each other: the panel's is in view";
        } else if (!besideStatus(nearStop)) {
            return "the panel's stop is out of view and none stands beside the status";
        }
        return {};
    }
};

// A run started from the panel at the foot of the page, in a window of
// ordinary height: stacked, a stop stands beside the status, both in view
// without scrolling.
TEST_F(LoadScreenRunTest, DuringARunTheStopStandsBesideTheStatusInView) {
    quietExpert(10);
    for (const int width : {480, 720}) {
        open({}, width);
        ASSERT_TRUE(until([&] { return screen->canStart(); })) << width;
        ASSERT_TRUE(until([&] { return !screen->isSideBySide(); })) << width;
        screen->ensureWidgetVisible(startButton());
        startButton()->click();
        ASSERT_TRUE(until([&] { return model->state() == State::running; }, 60s)) << width;
        const StopsInView stops{screen->viewport(), screen->dashboard()->statusStrip(), startButton(),
                                screen->runStopButton()};
        const std::string at = std::to_string(width);
        EXPECT_TRUE(until([&] { return stops.besideStatus(stops.nearStop); }))
            << at << ": no stop in view beside the status";
        EXPECT_TRUE(stops.panelStop->isVisible()) << at << ": the panel keeps its own";
        test::saveScreenshot(screen->grab().toImage(), "LoadTestView", QString("running-in-view-%1").arg(width),
                             Appearance::light);
        // The status's stop stops, and goes with the run.
        stops.nearStop->click();
        ASSERT_TRUE(until([&] { return model->state() == State::idle; }, 60s)) << at;
        EXPECT_FALSE(stops.nearStop->isVisible()) << at;
        EXPECT_EQ(startTitle(), "Novo teste") << at;
        screen.reset();
    }
}

// Side by side in a window 900 px tall the Expert panel's own button lies
// far below the fold: a run started from it brings the status into view
// with a stop beside it. Scrolled or resized so that the panel's button is
// in view, that one is the only stop; out of view again, the status's returns.
TEST_F(LoadScreenRunTest, SideBySideAStopStaysBesideTheStatusWhileThePanelsIsOutOfView) {
    struct Case {
        LoadPanelMode panel;
        int width;
    };
    for (const Case c : {Case{LoadPanelMode::normal, 1100}, Case{LoadPanelMode::normal, 1400},
                         Case{LoadPanelMode::expert, 1100}, Case{LoadPanelMode::expert, 1400}}) {
        const bool expert = c.panel == LoadPanelMode::expert;
        const std::string at = std::string(expert ? "Expert " : "Normal ") + std::to_string(c.width);
        if (expert) {
            quietExpert(10);
        } else {
            model->setPanelMode(LoadPanelMode::normal);
            model->addToTarget(-100000);
        }
        open({}, c.width);
        ASSERT_TRUE(until([&] { return screen->canStart(); })) << at;
        ASSERT_TRUE(until([&] { return screen->isSideBySide(); })) << at;
        screen->ensureWidgetVisible(startButton());
        startButton()->click();
        ASSERT_TRUE(until([&] { return model->state() == State::running; }, 60s)) << at;
        const StopsInView stops{screen->viewport(), screen->dashboard()->statusStrip(), startButton(),
                                screen->runStopButton()};
        auto* bar = screen->verticalScrollBar();
        EXPECT_TRUE(until([&] { return stops.fault().empty(); })) << at << ": " << stops.fault();
        if (expert) EXPECT_FALSE(stops.inView(stops.panelStop)) << at << ": the Expert panel is taller than the window";
        test::saveScreenshot(screen->grab().toImage(), "LoadTestView",
                             QString("running-side-by-side-%1-%2").arg(expert ? "expert" : "normal").arg(c.width),
                             Appearance::light);

        // Scrolled down to the panel's button: that is the one stop.
        screen->ensureWidgetVisible(stops.panelStop);
        EXPECT_TRUE(until([&] { return stops.inView(stops.panelStop) && !stops.nearStop->isVisible(); })) << at;
        if (expert) {
            // Back up, the status's stop returns.
            bar->setValue(0);
            EXPECT_TRUE(until([&] { return stops.fault().empty() && stops.besideStatus(stops.nearStop); }))
                << at << ": " << stops.fault();
            // A window tall enough for the whole panel: one stop again, and
            // back to 900 px the status's.
            screen->resize(c.width, 2000);
            EXPECT_TRUE(until([&] { return stops.inView(stops.panelStop) && stops.fault().empty(); }))
                << at << ": " << stops.fault();
            screen->resize(c.width, 900);
            EXPECT_TRUE(until([&] { return stops.besideStatus(stops.nearStop) && stops.fault().empty(); }))
                << at << ": " << stops.fault();
        }
        bar->setValue(0);
        ASSERT_TRUE(until([&] { return stops.fault().empty() && stops.shown().size() == 1; }))
            << at << ": " << stops.fault();

        // The stop in view stops the run.
        stops.shown().front()->click();
        ASSERT_TRUE(until([&] { return model->state() == State::idle; }, 60s)) << at;
        EXPECT_FALSE(stops.nearStop->isVisible()) << at;
        EXPECT_EQ(startTitle(), "Novo teste") << at;
        screen.reset();
    }
}

}  // namespace
}  // namespace kestrava::testing
