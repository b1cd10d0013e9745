#include "LoadScreenFixture.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Control/LoadTestHolder.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <set>
#include <unistd.h>

namespace kestrava::testing {
namespace {

using State = LoadTestModel::RunState;
using LoadScreenWidgetTest = LoadScreenFixture;

nlohmann::json storedSettings(const nlohmann::json& defaults) {
    if (!defaults.contains(LoadTestModel::settingsKey)) return {};
    const auto& v = defaults[LoadTestModel::settingsKey];
    return v.is_string() ? nlohmann::json::parse(v.get<std::string>(), nullptr, false) : v;
}

void choose(LoadOptionMenu* menu, const std::string& text) {
    for (int i = 0; i < menu->count(); ++i)
        if (menu->itemText(i).toStdString() == text) {
            menu->setCurrentIndex(i);
            emit menu->activated(i);
            return;
        }
    ADD_FAILURE() << "no item " << text;
}

std::vector<std::string> items(const LoadOptionMenu* menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu->count(); ++i) out.push_back(menu->itemText(i).toStdString());
    return out;
}

TEST_F(LoadScreenWidgetTest, ExpertPickersReachTheSavedSettings) {
    model->setPanelMode(LoadPanelMode::expert);
    open();
    auto* e = screen->controlPanel()->expertPanel();
    EXPECT_EQ(e->modeCaption()->text().toStdString().rfind("Conexões simultâneas: abre conexões até o alvo", 0), 0u);
    EXPECT_TRUE(e->concurrentOptions()->isVisible());
    choose(e->openRateMenu(), "1.000 por segundo");
    e->trafficPicker()->button(1)->click();
    EXPECT_TRUE(e->requestRateMenu()->isVisible());
    EXPECT_FALSE(e->holdCheckMenu()->isVisible());
    choose(e->requestRateMenu(), "0,5 por segundo");
    choose(e->responseSizeMenu(), "4 kB");
    EXPECT_EQ(items(e->requestSizeMenu()).back(), "64 kB") << "a request is never larger";
    EXPECT_EQ(items(e->responseSizeMenu()).back(), "1 MB");
    EXPECT_EQ(items(e->responseSizeMenu()).front(), "vazia");
    EXPECT_EQ(e->requestsTotalLabel()->text().toStdString().rfind("No alvo: 50 pedidos/s · ≈ ", 0), 0u);
    e->trafficPicker()->button(2)->click();
    e->streamDirectionPicker()->button(2)->click();
    choose(e->streamRateMenu(), "sem limite");
    EXPECT_EQ(e->streamTotalLabel()->text(), "Sem limite: as conexões dividem o que o link aguentar.");
    choose(e->rampIntervalMenu(), "1 min 00 s");
    choose(e->backgroundPercentMenu(), "100% (sem limite)");
    e->backgroundDirectionPicker()->button(1)->click();
    e->failureCheck()->click();
    EXPECT_FALSE(e->failureMenu()->isEnabled()) << "unticked, the threshold is inert";
    EXPECT_TRUE(e->latencyMenu()->isEnabled());
    choose(e->latencyMenu(), "+50 ms");
    choose(e->stopActionMenu(), "Só marcar a ruptura");
    choose(e->timeLimitMenu(), "24 h (máximo)");
    e->backgroundSwitch()->click();
    EXPECT_FALSE(e->backgroundContent()->isEnabled());

    const auto s = storedSettings(storedDefaults());
    ASSERT_TRUE(s.is_object()) << storedDefaults().dump();
    const LoadSettings& m = model->settings();
    EXPECT_EQ(m.openPerSecond, 1000);
    EXPECT_EQ(m.traffic, LoadTrafficChoice::stream);
    EXPECT_EQ(m.requestsPerSecond, 0.5);
    EXPECT_EQ(m.responseBytes, 4096);
    EXPECT_EQ(m.streamDirection, load::LoadStreamDirection::both);
    EXPECT_EQ(m.streamKbps, 0);
    EXPECT_EQ(m.rampEverySeconds, 60);
    EXPECT_EQ(m.backgroundPercent, 100);
    EXPECT_EQ(m.backgroundDirection, load::LoadStreamDirection::upload);
    EXPECT_FALSE(m.stopOnFailures);
    EXPECT_EQ(m.latencyMs, 50);
    EXPECT_EQ(m.stopAction, LoadStopAction::mark);
    EXPECT_EQ(m.maxMinutes, 0);
    EXPECT_FALSE(m.backgroundEnabled);
    // The file holds what the model holds: a new model reads it back.
    screen.reset();
    const LoadSettings before = model->settings();
    makeModel();
    EXPECT_EQ(model->settings(), before);
    EXPECT_EQ(model->panelMode(), LoadPanelMode::expert);

    // Churn mode swaps the options under the level control.
    open();
    e = screen->controlPanel()->expertPanel();
    e->modePicker()->button(1)->click();
    EXPECT_FALSE(e->concurrentOptions()->isVisible());
    EXPECT_TRUE(e->churnOptions()->isVisible());
    EXPECT_EQ(e->levelControl()->titleLabel()->text(), "Ritmo");
    EXPECT_EQ(items(e->rampLimitMenu()).back(), "5.000 conexões/s");
    EXPECT_EQ(e->levelControl()->limitLabel()->text(), "5.000/s");
    // A stored value off the list is offered and shown, in churn mode its own.
    LoadSettings odd = model->settings();
    odd.churnRampLimit = 777;
    odd.rampLimit = 2000;
    model->setSettings(odd);
    EXPECT_EQ(e->rampLimitMenu()->currentText(), "777 conexões/s");
    shoot(*screen, "expert-churn");
}

TEST_F(LoadScreenWidgetTest, TheLevelControlCommitsTypedNumbersOnReturnAndTheSliderOnRelease) {
    model->setPanelMode(LoadPanelMode::expert);
    open();
    auto* level = screen->controlPanel()->expertPanel()->levelControl();
    const std::int64_t top = model->maxConnections();
    ASSERT_GT(top, 1000);
    level->field()->setFocus();
    level->field()->setText("1.234");
    press(level->field(), Qt::Key_Return);
    EXPECT_EQ(model->settings().connections, 1234);
    EXPECT_EQ(level->field()->text(), "1.234");
    level->field()->setText("999.999.999.999");
    press(level->field(), Qt::Key_Return);
    EXPECT_EQ(model->settings().connections, top) << "the model clamps";
    level->field()->setText("abc");
    press(level->field(), Qt::Key_Return);
    EXPECT_EQ(model->settings().connections, top);
    EXPECT_EQ(level->field()->text().toStdString(), Fmt::integer(top));

    // A drag shows the number but sets nothing until the release.
    auto* slider = level->slider();
    slider->setSliderDown(true);
    slider->setValue(LoadLevelControl::sliderSteps / 2);
    EXPECT_TRUE(level->draft());
    EXPECT_EQ(model->settings().connections, top);
    EXPECT_NE(level->field()->text().toStdString(), Fmt::integer(top));
    slider->setSliderDown(false);
    EXPECT_FALSE(level->draft());
    const std::int64_t released = model->settings().connections;
    EXPECT_LT(released, top);
    EXPECT_EQ(level->field()->text().toStdString(), Fmt::integer(released));
    // A key moves and commits at once.
    slider->setFocus();
    press(slider, Qt::Key_PageDown);
    EXPECT_LT(model->settings().connections, released);

    // Step buttons start from the model's level; the minus ones stop at 0.
    LoadSettings s = model->settings();
    s.connections = 5;
    model->setSettings(s);
    model->setLevel(5);
    const auto& steps = level->stepButtons();
    EXPECT_EQ(steps[0]->text().toStdString(), "\u22121.000");
    EXPECT_EQ(steps[5]->text().toStdString(), "+1.000");
    steps[2]->click();  // −10
    EXPECT_EQ(model->settings().connections, 0);
    EXPECT_FALSE(steps[0]->isEnabled());
    EXPECT_TRUE(steps[3]->isEnabled());
}

TEST_F(LoadScreenWidgetTest, ANewNormalTargetCountsUpToItsValue) {
    open();
    auto* normal = screen->controlPanel()->normalPanel();
    ASSERT_EQ(normal->targetLabel()->text(), "10.000");
    auto* plusThousand = normal->incrementButtons().front();
    ASSERT_EQ(plusThousand->text(), "+1.000");
    plusThousand->click();
    EXPECT_EQ(model->normalTarget(), 11000) << "the model holds the new target at once";
    std::set<QString> seen;
    ASSERT_TRUE(until(
        [&] {
            seen.insert(normal->targetLabel()->text());
            return normal->targetLabel()->text() == "11.000";
        },
        5s));
    seen.erase("10.000");
    seen.erase("11.000");
    EXPECT_FALSE(seen.empty()) << "the number passes through values between the two";
    for (const auto& text : seen) {
        const int value = QString(text).remove('.').toInt();
        EXPECT_GT(value, 10000) << text.toStdString();
        EXPECT_LT(value, 11000) << text.toStdString();
    }
}

TEST_F(LoadScreenWidgetTest, TheWorkAreaSitsSideBySideFrom900AndStacksBelow) {
    open({}, 1200);
    // The page's margins and scroll bar lie between the window and the work
    // area: walk the window's width until the work area has the one wanted.
    const auto workWidth = [&](int wanted) {
        if (!until([&] { return screen->workArea()->width() > 0; })) return false;
        for (int tries = 0; tries < 20; ++tries) {
            const int now = screen->workArea()->width();
            if (now == wanted) return true;
            screen->resize(screen->width() + wanted - now, 900);
            // The layout takes the new width.
            until([&] { return screen->workArea()->width() != now; }, 5s);
        }
        return screen->workArea()->width() == wanted;
    };
    ASSERT_TRUE(workWidth(900));
    EXPECT_TRUE(screen->isSideBySide());
    EXPECT_EQ(screen->controlPanel()->width(), 350);
    EXPECT_LT(screen->controlPanel()->x(), screen->dashboardSlot()->x());
    ASSERT_TRUE(workWidth(899));
    EXPECT_FALSE(screen->isSideBySide());
    ASSERT_TRUE(until([&] { return screen->dashboardSlot()->y() < screen->controlPanel()->y(); }));
    EXPECT_GT(screen->controlPanel()->width(), 350) << "stacked, the panel takes the width";
    shoot(*screen, "stacked");
    screen->resize(1100, 900);
    ASSERT_TRUE(until([&] { return screen->isSideBySide(); }));
}

TEST_F(LoadScreenWidgetTest, DiscoveryPacesItselfAndRestartsOnANewInterface) {
    EXPECT_EQ(LoadTestView::Pacing{}.fast, 5s);
    EXPECT_EQ(LoadTestView::Pacing{}.slow, 15s);
    int rounds = 0;
    lan->observe(LANSpeedModel::Property::lastDiscovery, [&] { ++rounds; });
    // Nothing listed: the fast pause.
    lan->discoveryTargets = std::vector<IPv4Address>{IPv4Address(127, 0, 0, 9)};
    open({300ms, 60s});
    EXPECT_EQ(screen->nextPause(), 300ms);
    EXPECT_TRUE(until([&] { return rounds >= 3; }));
    lan->discoveryTargets = std::vector<IPv4Address>{IPv4Address(127, 0, 0, 1)};
    ASSERT_TRUE(until([&] { return !lan->probes().empty(); }));
    EXPECT_TRUE(until([&] { return screen->nextPause() == 60s; }));

    // Another interface: the loop begins again at once.
    const int starts = screen->discovery()->starts();
    NetInterface other = list.front();
    other.bsdName = "lo2";
    other.displayName = "Outra";
    other.index = 2;
    other.isPrimary = false;
    list.push_back(other);
    monitor->refresh();
    main.drain();
    selection->setSelectedName("lo2");
    ASSERT_TRUE(until([&] { return screen->discovery()->starts() == starts + 1; }));
    EXPECT_EQ(screen->discovery()->key(), "lo2");
    // Hidden, it stops; shown again, it starts.
    screen->hide();
    EXPECT_FALSE(screen->discovery()->isActive());
    screen->show();
    EXPECT_TRUE(until([&] { return screen->discovery()->isActive(); }));
}

TEST_F(LoadScreenWidgetTest, TwoProbesBringTheMenusAndTheChoiceSurvivesARebuild) {
    auto second = startSecondProbe();
    // The first probe is busy with another client's load test.
    auto other = holdLoadTest(port);
    lan->discoveryTargets = std::vector<IPv4Address>{IPv4Address(127, 0, 0, 1), IPv4Address(127, 0, 0, 2)};
    open();
    ASSERT_TRUE(until([&] { return lan->probes().size() == 2; }));
    auto* card = screen->targetCard();
    EXPECT_TRUE(card->switchMenu()->isVisible());
    EXPECT_TRUE(card->originMenu()->isVisible());
    // The ready probe is the fallback target.
    ASSERT_TRUE(screen->selectedProbe());
    EXPECT_EQ(screen->selectedProbe()->address, IPv4Address(127, 0, 0, 2));
    ASSERT_TRUE(card->badge());
    EXPECT_EQ(card->badge()->text(), "pronto");
    std::vector<std::string> entries;
    QAction* busy = nullptr;
    for (QAction* a : card->switchEntries()->actions()) {
        if (a->isSeparator()) continue;
        entries.push_back(a->text().toStdString());
        if (a->text().contains("127.0.0.1")) busy = a;
    }
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(busy);
    EXPECT_TRUE(busy->text().endsWith(" — 127.0.0.1 — ocupado"));
    // "Trocar" is the design's menu button, as on the LAN card: room for its
    // text and its chevron side by side.
    auto* trocar = qobject_cast<MenuButton*>(card->switchMenu());
    ASSERT_TRUE(trocar) << "the design's menu button";
    EXPECT_EQ(trocar->text(), "Trocar");
    EXPECT_GE(trocar->width(), QFontMetrics(trocar->font()).horizontalAdvance(trocar->text()) + MenuButton::gap +
                                   MenuButton::chevronSize + 2 * MenuButton::padding);
    busy->trigger();
    ASSERT_TRUE(until([&] { return screen->selectedProbeText() == "127.0.0.1"; }));
    ASSERT_TRUE(until([&] { return card->badge() && card->badge()->text() == "ocupado"; }));
    EXPECT_FALSE(screen->canStart());
    EXPECT_FALSE(startButton()->isEnabled());
    EXPECT_TRUE(screen->notices().empty()) << "the badge tells why";
    EXPECT_EQ(lan->selectedProbeAddress(), std::nullopt) << "the LAN screen keeps its own choice";
    shoot(*screen, "two-probes-busy");

    // A new screen and model take the remembered probe again.
    screen.reset();
    makeModel();
    open();
    ASSERT_TRUE(until([&] { return lan->probes().size() == 2; }));
    EXPECT_EQ(screen->selectedProbe()->address, IPv4Address(127, 0, 0, 1));
    EXPECT_EQ(storedDefaults()[LoadTestView::selectedProbeKey], "127.0.0.1");
    other->close();
    second->stop();
}

// Every choice of every Expert menu is drawn whole in its box, the longest
// ("24 h (máximo)") too: its last letters are not under the chevron.
TEST_F(LoadScreenWidgetTest, EveryExpertChoiceFitsItsBox) {
    quietExpert(20, true);
    open();
    auto* expert = screen->controlPanel()->expertPanel();
    const auto menus = expert->findChildren<LoadOptionMenu*>();
    ASSERT_GE(menus.size(), 10);
    for (LoadOptionMenu* menu : menus) {
        const int shown = menu->currentIndex();
        for (int i = 0; i < menu->count(); ++i) {
            menu->setCurrentIndex(i);
            QStyleOptionComboBox option;
            option.initFrom(menu);
            option.editable = false;
            option.currentText = menu->itemText(i);
            option.rect = QRect(QPoint(0, 0), menu->sizeHint());
            // The label is drawn one point in from each side of the edit field.
            const QRect field =
                menu->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, menu);
            EXPECT_LE(menu->fontMetrics().horizontalAdvance(menu->itemText(i)), field.width() - 2)
                << menu->accessibleName().toStdString() << ": " << menu->itemText(i).toStdString();
        }
        menu->setCurrentIndex(shown);
    }
}

// In a window dark from the start, the target card's menus and the Expert
// panel's lists open dark, as the person sees them.
TEST_F(LoadScreenWidgetTest, MenusAndListsOpenDarkInAWindowDarkFromTheStart) {
    auto second = startSecondProbe();
    lan->discoveryTargets = std::vector<IPv4Address>{IPv4Address(127, 0, 0, 1), IPv4Address(127, 0, 0, 2)};
    quietExpert(20);
    screen = std::make_unique<LoadTestView>(*model, *lan, *selection, defaults, nullptr, nullptr);
    screen->setReportServices({dialog, defaults, opener, {}});
    Theme::apply(*screen, Appearance::dark);
    screen->resize(1100, 900);
    screen->show();
    ASSERT_TRUE(until([&] { return lan->probes().size() == 2 && !lan->isDiscovering(); }));
    auto* card = screen->targetCard();
    ASSERT_TRUE(card->switchMenu()->isVisible());
    struct Shown {
        const char* name;
        std::function<QWidget*()> open;
        std::function<void()> close;
    };
    auto* limit = screen->controlPanel()->expertPanel()->timeLimitMenu();
    auto* action = screen->controlPanel()->expertPanel()->stopActionMenu();
    for (const Shown& shown : std::vector<Shown>{
             {"trocar",
              [&] {
                  card->switchEntries()->popup(
                      card->switchMenu()->mapToGlobal(QPoint(0, card->switchMenu()->height())));
                  return static_cast<QWidget*>(card->switchEntries());
              },
              [&] { card->switchEntries()->hide(); }},
             {"origin",
              [&] {
                  auto* o = card->originMenu();
                  o->entries()->popup(o->mapToGlobal(QPoint(0, o->height())));
                  return static_cast<QWidget*>(o->entries());
              },
              [&] { card->originMenu()->entries()->hide(); }},
             {"time-limit",
              [&] {
                  limit->showPopup();
                  return limit->view()->window();
              },
              [&] { limit->hidePopup(); }},
             {"stop-action",
              [&] {
                  action->showPopup();
                  return action->view()->window();
              },
              [&] { action->hidePopup(); }},
         }) {
        QWidget* popup = shown.open();
        QApplication::processEvents();
        const QImage image = popup->grab().toImage();
        test::saveScreenshot(image, QStringLiteral("LoadTestView"), QStringLiteral("dark-from-start-") + shown.name,
                             Appearance::dark);
        EXPECT_GT(test::darkShare(image), 0.6) << shown.name << " opens light";
        shown.close();
    }
    test::saveScreenshot(screen->grab().toImage(), QStringLiteral("LoadTestView"), QStringLiteral("dark-from-start"),
                         Appearance::dark);
    screen.reset();
    second->stop();
}

// The target card's menus and the Expert panel's lists open in the window's
// appearance (made light, made dark, switched to dark) at a narrow and a wide
// width, idle and during a run (when the card's menus are locked).
TEST_F(LoadScreenWidgetTest, MenusAndListsOpenInTheWindowsAppearanceIdleAndDuringARun) {
    auto second = startSecondProbe();
    lan->discoveryTargets = std::vector<IPv4Address>{IPv4Address(127, 0, 0, 1), IPv4Address(127, 0, 0, 2)};
    quietExpert(10, true);
    open();
    ASSERT_TRUE(until([&] { return lan->probes().size() == 2 && !lan->isDiscovering() && screen->canStart(); }));
    struct Shown {
        const char* name;
        bool duringRun;
        std::function<QWidget*(LoadTestView&)> open;
        std::function<void(LoadTestView&)> close;
        // What opens it: locked during a run unless it opens then.
        std::function<QWidget*(LoadTestView&)> control;
    };
    const auto list = [](LoadOptionMenu* (LoadExpertPanel::*menu)() const) {
        return [menu](LoadTestView& v) {
            LoadOptionMenu* m = (v.controlPanel()->expertPanel()->*menu)();
            m->showPopup();
            return m->view()->window();
        };
    };
    const auto hide = [](LoadOptionMenu* (LoadExpertPanel::*menu)() const) {
        return [menu](LoadTestView& v) { (v.controlPanel()->expertPanel()->*menu)()->hidePopup(); };
    };
    const auto option = [](LoadOptionMenu* (LoadExpertPanel::*menu)() const) {
        return [menu](LoadTestView& v) -> QWidget* { return (v.controlPanel()->expertPanel()->*menu)(); };
    };
    const std::vector<Shown> popups{
        {"trocar", false,
         [](LoadTestView& v) {
             auto* card = v.targetCard();
             card->switchEntries()->popup(card->switchMenu()->mapToGlobal(QPoint(0, card->switchMenu()->height())));
             return static_cast<QWidget*>(card->switchEntries());
         },
         [](LoadTestView& v) { v.targetCard()->switchEntries()->hide(); },
         [](LoadTestView& v) -> QWidget* { return v.targetCard()->switchMenu(); }},
        {"origin", false,
         [](LoadTestView& v) {
             auto* o = v.targetCard()->originMenu();
             o->entries()->popup(o->mapToGlobal(QPoint(0, o->height())));
             return static_cast<QWidget*>(o->entries());
         },
         [](LoadTestView& v) { v.targetCard()->originMenu()->entries()->hide(); },
         [](LoadTestView& v) -> QWidget* { return v.targetCard()->originMenu(); }},
        {"time-limit", false, list(&LoadExpertPanel::timeLimitMenu), hide(&LoadExpertPanel::timeLimitMenu),
         option(&LoadExpertPanel::timeLimitMenu)},
        {"ramp-interval", true, list(&LoadExpertPanel::rampIntervalMenu), hide(&LoadExpertPanel::rampIntervalMenu),
         option(&LoadExpertPanel::rampIntervalMenu)},
        {"stop-action", true, list(&LoadExpertPanel::stopActionMenu), hide(&LoadExpertPanel::stopActionMenu),
         option(&LoadExpertPanel::stopActionMenu)},
    };
    for (const bool running : {false, true}) {
        if (running) {
            startButton()->click();
            ASSERT_TRUE(until([&] { return model->state() == State::running; }, 60s));
        }
        for (const test::AppearanceCase& c : test::appearanceCases)
            for (const int width : {480, 1400}) {
                LoadTestView view(*model, *lan, *selection, defaults, nullptr, nullptr);
                view.setReportServices({dialog, defaults, opener, {}});
                Theme::apply(view, c.first);
                view.resize(width, 900);
                view.show();
                until([] { return true; }, 50ms);
                Theme::apply(view, c.shown);
                until([] { return true; }, 50ms);
                const QString at = QStringLiteral("%1-%2-%3").arg(running ? "running" : "idle").arg(width).arg(c.name);
                for (const Shown& shown : popups) {
                    const std::string what = at.toStdString() + " " + shown.name;
                    QWidget* control = shown.control(view);
                    ASSERT_TRUE(control && control->isVisibleTo(&view)) << what;
                    if (running && !shown.duringRun) {
                        EXPECT_FALSE(control->isEnabled()) << what << ": open during a run";
                        continue;
                    }
                    EXPECT_TRUE(control->isEnabled()) << what;
                    QWidget* popup = shown.open(view);
                    QApplication::processEvents();
                    ASSERT_TRUE(popup->isVisible()) << what;
                    const QImage image = popup->grab().toImage();
                    test::saveScreenshot(image, QStringLiteral("LoadTestView/lists"), at + "-" + shown.name, c.shown);
                    if (c.shown == Appearance::dark)
                        EXPECT_GT(test::darkShare(image), 0.6) << what << " opens light";
                    else
                        EXPECT_LT(test::darkShare(image), 0.4) << what << " opens dark";
                    shown.close(view);
                    QApplication::processEvents();
                }
            }
    }
    model->stop();
    ASSERT_TRUE(until([&] { return model->state() == State::idle; }, 60s));
    screen.reset();
    second->stop();
}

TEST_F(LoadScreenWidgetTest, AProbeLostMidRunEndsTheRunAndAnUnreachableOneOffersARetry) {
    quietExpert(10);
    open();
    ASSERT_TRUE(until([&] { return screen->canStart(); }));
    ASSERT_TRUE(screen->targetCard()->badge());
    EXPECT_EQ(screen->targetCard()->badge()->text(), "pronto");
    startButton()->click();
    ASSERT_TRUE(until([&] { return model->state() == State::running; }, 60s));
    server->stop();
    // The model keeps the run that the probe's loss ended: a result, no
    // problem.
    ASSERT_TRUE(until([&] { return model->state() == State::idle; }, 60s));
    EXPECT_FALSE(model->problem());
    EXPECT_EQ(startTitle(), "Novo teste");
    // Started again while the probe is gone: it is unreachable, and the
    // notice offers the retry; the probe's tag says what the start found, as
    // the notice does, not "pronto".
    auto* card = screen->targetCard();
    startButton()->click();
    ASSERT_TRUE(until([&] { return model->state() == State::idle && model->problem(); }, 60s));
    ASSERT_TRUE(until([&] { return !screen->notices().empty(); }));
    auto* notice = screen->notices().front();
    EXPECT_EQ(notice->titleLabel()->text().toStdString(), model->problem()->title);
    ASSERT_TRUE(notice->actionButton());
    EXPECT_EQ(notice->actionButton()->text(), "Tentar de novo");
    ASSERT_TRUE(card->badge());
    EXPECT_EQ(card->badge()->text(), "sem resposta");
    shoot(*screen, "probe-lost");

    auto c = configuration();
    c.port = port;
    startServer(std::move(c));
    notice->actionButton()->click();
    EXPECT_NE(model->state(), State::idle);
    ASSERT_TRUE(until([&] { return model->state() == State::running; }, 60s));
    EXPECT_TRUE(until([&] { return screen->notices().empty(); }));
    ASSERT_TRUE(card->badge());
    EXPECT_EQ(card->badge()->text(), "bombardeando");
    startButton()->click();
    ASSERT_TRUE(until([&] { return model->state() == State::idle; }, 60s));
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

// The probe's name is its host name: in a host-name namespace of this thread
// (root only) the probe started from it carries a long one with an "&".
TEST_F(LoadScreenWidgetTest, ALongNameWithAnAmpersandIsElidedAndStaysPlainText) {
    if (::geteuid() != 0) GTEST_SKIP() << "a host name of its own needs root (unshare CLONE_NEWUTS)";
    const std::string name = "Bancada & Cia do laboratório de redes do segundo andar";
    const OwnHostName host(name);
    ASSERT_TRUE(host.error.empty()) << host.error;
    auto c = configuration();
    c.bindAddress = IPv4Address(127, 0, 0, 3);
    c.port = port;
    auto named = std::make_unique<ProbeServer>(std::move(c), logger);
    named->start();
    lan->discoveryTargets = std::vector<IPv4Address>{IPv4Address(127, 0, 0, 1), IPv4Address(127, 0, 0, 3)};
    defaults.set(LoadTestView::selectedProbeKey, "127.0.0.3");
    open({}, 1000);
    ASSERT_TRUE(until([&] { return lan->probes().size() == 2 && screen->targetCard()->nameButton(); }));
    auto* button = screen->targetCard()->nameButton();
    ASSERT_EQ(screen->selectedProbe()->displayName(), name);
    EXPECT_EQ(screen->targetCard()->identityText().toStdString(), name);
    EXPECT_TRUE(button->text().endsWith(QChar(0x2026))) << button->text().toStdString();
    EXPECT_LE(button->width(), 280);
    EXPECT_EQ(button->accessibleName().toStdString(), name);
    EXPECT_TRUE(button->toolTip().contains("Bancada & Cia")) << button->toolTip().toStdString();
    EXPECT_TRUE(button->text().contains("&&")) << "no mnemonic from a name";
    bool listed = false;
    for (QAction* a : screen->targetCard()->switchEntries()->actions())
        listed = listed || a->text().startsWith("Bancada && Cia");
    EXPECT_TRUE(listed);
    shoot(*screen, "long-name");
    named->stop();
}

}  // namespace
}  // namespace kestrava::testing
