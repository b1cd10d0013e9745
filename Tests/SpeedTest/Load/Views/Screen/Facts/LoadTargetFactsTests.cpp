// The target card's line of facts as the load screen shows it: in every
// picture of the card, at every width and look, idle, running and finished,
// the chosen probe's facts are there, whole, with its address.
#include "SpeedTest/Load/Views/Screen/LoadScreenFixture.hpp"
#include "Support/Qt/ScreenSweep.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>
#include <set>

#include "SpeedTest/Probe/UpdateCenter/NewerBuildCentre.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbeText.hpp"
#include "SpeedTest/Views/Probe/ProbeFacts.hpp"
#include "SpeedTest/Views/Probe/ProbeUpdateBadge.hpp"

namespace kestrava::testing {
namespace {

using State = LoadTestModel::RunState;

// Looks at the card each time it is painted, as any picture of the screen
// would show it: the facts of the probe it names are on it, whole, with the
// address (two probes of one name differ only there), and no longer line of
// facts would have fitted the room the line leaves.
class FactsInEveryPicture : public QObject {
public:
    FactsInEveryPicture(const LoadTestModel& model, const LANSpeedModel& lan, LoadTestView& page)
        : model_(model), lan_(lan), page_(page) {
        page_.targetCard()->installEventFilter(this);
    }
    ~FactsInEveryPicture() override { page_.targetCard()->removeEventFilter(this); }

    std::vector<std::string> faults;
    int pictures = 0;   // of a probe's line
    std::string stage;  // named in each fault

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) look();
        return false;
    }

private:
    void fault(const std::string& text) {
        if (seen_.insert(text).second) faults.push_back(text);
    }

    void look() {
        const LoadTargetCard* card = page_.targetCard();
        // The line of facts it should show, longest first, and the address.
        QStringList lines;
        std::string name, address;
        if (model_.isRunning() && model_.probe()) {
            const auto& probe = *model_.probe();
            name = probe.displayName();
            address = probe.address ? probe.address->description() : "";
            std::vector<std::string> longest;
            if (!address.empty()) longest.push_back(address);
            if (model_.interfaceLabel()) longest.push_back("por " + *model_.interfaceLabel());
            lines << QString::fromStdString(ProbeText::joined(longest)) << QString::fromStdString(address);
        } else if (const auto probe = page_.selectedProbe()) {
            name = probe->displayName();
            address = probe->address.description();
            for (const auto& variant : ProbeText::factVariants(lan_.info(*probe), *probe))
                lines << QString::fromStdString(ProbeText::joined(variant));
        } else {
            return;  // searching, or no probe: no facts to show
        }
        ++pictures;
        const std::string where = (stage.empty() ? "" : stage + ", ") + std::to_string(card->width()) + " px card, " +
                                  (model_.isRunning() ? "running" : "idle") + ", " + address;
        if (card->identityText().toStdString() != name)
            fault(where + ": the card names \"" + card->identityText().toStdString() + "\"");
        const ProbeFacts* facts = card->facts();
        if (!facts || !facts->isVisibleTo(card) || facts->shownIndex() < 0) {
            fault(where + ": the line has no facts (\"" + card->identityText().toStdString() + "\" alone)");
            return;
        }
        const QString shown = facts->shownText();
        if (!shown.contains(QString::fromStdString(address)))
            fault(where + ": \"" + shown.toStdString() + "\" does not name " + address);
        const auto* label = facts->findChild<QLabel*>();
        if (!label || !label->isVisibleTo(card) || label->sizeHint().width() > label->width() + 1)
            fault(where + ": \"" + shown.toStdString() + "\" is cut at " + std::to_string(label ? label->width() : 0) +
                  " px");
        // The facts may take what the parts after them leave free in the line.
        const QWidget* line = facts->parentWidget();
        int last = facts->geometry().right();
        for (const QWidget* part : line->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (part->isVisibleTo(line)) last = std::max(last, part->geometry().right());
        const int room = facts->width() + std::max(0, line->contentsRect().right() - last);
        const QFontMetrics metrics(label ? label->font() : facts->font());
        for (int i = 0; i < std::min<int>(facts->shownIndex(), static_cast<int>(lines.size())); ++i)
            if (metrics.horizontalAdvance(lines[i]) + 6 <= room)
                fault(where + ": \"" + shown.toStdString() + "\" where \"" + lines[i].toStdString() + "\" fits in " +
                      std::to_string(room) + " px");
    }

    const LoadTestModel& model_;
    const LANSpeedModel& lan_;
    LoadTestView& page_;
    std::set<std::string> seen_;
};

class LoadTargetFactsTest : public LoadScreenFixture {
protected:
    // Two probes of one name: both run on this computer, by default on
    // 127.0.0.1 and 127.0.0.2. A new LAN model, so the screen finds them while
    // it is shown.
    void newNetworkOfTwo(IPv4Address one = IPv4Address(127, 0, 0, 1), IPv4Address two = IPv4Address(127, 0, 0, 2)) {
        lan = std::make_unique<LANSpeedModel>(*speedHistory, defaults, main);
        lan->probePort = port;
        lan->discoveryDuration = 0.4s;
        lan->discoveryTargets = std::vector<IPv4Address>{one, two};
    }
    // A probe at `address`, on the port of the others.
    std::unique_ptr<ProbeServer> startProbe(IPv4Address address) {
        auto c = configuration();
        c.bindAddress = address;
        c.port = port;
        auto probe = std::make_unique<ProbeServer>(std::move(c), logger);
        probe->start();
        return probe;
    }
    // The probe the screen aims at, as the LAN model has described it, ready for a run.
    bool described(LoadTestView& page, std::optional<IPv4Address> address = std::nullopt) const {
        const auto probe = page.selectedProbe();
        return probe && (!address || probe->address == *address) && lan->probeDetails().count(probe->address) > 0 &&
               page.canStart();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // Whether the menus stand on the name's line.
    static bool oneLine(const LoadTargetCard& card) {
        const QPushButton* name = card.nameButton();
        return name && card.switchMenu()->geometry().top() < name->mapTo(&card, QPoint(0, name->height())).y();
    }
};

// The screen in a plain window at each width, made light, made dark, or
// switched to dark once it has found them, as a person goes through it: it
// finds the two probes while shown, the other one is picked in "Trocar", a
// run goes through it and ends. Every picture of the card is looked at, from the first one on.
// The screen found the probes at 480 px with its menus beside the name: the
// line asked the card for none of the room of parts not shown yet, and
// there was none left for the address.
TEST_F(LoadTargetFactsTest, TwoProbesOfOneNameAreToldApartFoundPickedRunningAndFinished) {
    auto second = startSecondProbe();
    quietExpert(10);
    const IPv4Address one(127, 0, 0, 1), two(127, 0, 0, 2);
    for (const int width : test::kSweepWidths) {
        for (const test::AppearanceCase& look : test::appearanceCases) {
            const std::string at = std::to_string(width) + " px (" + look.name + ")";
            defaults.set(LoadTestView::selectedProbeKey, one.description());
            newNetworkOfTwo();
            QWidget window;
            Theme::apply(window, look.first);
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            auto* page = new LoadTestView(*model, *lan, *selection, defaults, nullptr, nullptr, {}, &window);
            page->setReportServices({dialog, defaults, opener, {}});
            column->addWidget(page);
            FactsInEveryPicture watch(*model, *lan, *page);
            window.resize(width, 900);
            window.show();
            const auto picture = [&](const char* stage) {
                until([] { return false; }, 50ms);
                test::saveScreenshot(
                    window.grab().toImage(), QStringLiteral("LoadTestView/facts"),
                    QStringLiteral("%1-%2%3").arg(stage).arg(width).arg(look.first != look.shown ? "-switched" : ""),
                    look.shown);
            };

            watch.stage = "found";
            ASSERT_TRUE(until([&] {
                return lan->probes().size() == 2 && lan->probeDetails().size() == 2 && !lan->isDiscovering() &&
                       described(*page, one) && main.drain() == 0;
            })) << at
                << ": the screen never found both probes";
            ASSERT_EQ(lan->probes()[0].displayName(), lan->probes()[1].displayName()) << "one computer, one name";
            if (look.first != look.shown) Theme::apply(window, look.shown);
            picture("two-found");

            watch.stage = "picked in Trocar";
            QAction* other = nullptr;
            for (QAction* a : page->targetCard()->switchEntries()->actions())
                if (a->text().contains(QString::fromStdString(two.description()))) other = a;
            ASSERT_TRUE(other) << at;
            other->trigger();
            ASSERT_TRUE(until([&] { return described(*page, two) && main.drain() == 0; })) << at;
            picture("two-picked");
            // The two menus open over the screen, to be looked at with it.
            for (QMenu* menu : {page->targetCard()->switchEntries(), page->targetCard()->originMenu()->entries()}) {
                auto* button = menu == page->targetCard()->switchEntries()
                                   ? static_cast<QWidget*>(page->targetCard()->switchMenu())
                                   : static_cast<QWidget*>(page->targetCard()->originMenu());
                menu->popup(button->mapToGlobal(QPoint(0, button->height())));
                QApplication::processEvents();
                test::saveScreenshot(menu->grab().toImage(), QStringLiteral("LoadTestView/facts"),
                                     QStringLiteral("two-picked-%1%2-%3")
                                         .arg(width)
                                         .arg(look.first != look.shown ? "-switched" : "")
                                         .arg(menu == page->targetCard()->switchEntries() ? "trocar" : "origin"),
                                     look.shown);
                menu->hide();
                QApplication::processEvents();
            }

            watch.stage = "running";
            page->controlPanel()->startButton()->click();
            ASSERT_TRUE(until([&] { return model->isRunning() && model->probe() && main.drain() == 0; }, 60s))
                << at << ": the run never started";
            picture("two-running");

            watch.stage = "finished";
            model->stop();
            ASSERT_TRUE(until([&] { return model->state() == State::idle && described(*page, two); }, 60s))
                << at << ": the run never ended";
            picture("two-finished");

            EXPECT_GT(watch.pictures, 0) << at << ": the card never showed a probe";
            for (const auto& fault : watch.faults) ADD_FAILURE() << at << ": " << fault;
        }
    }
    second->stop();
}

// Two probes of one name on one screen as its window is made wider, two
// pixels at a time: at each width the other probe is picked (the line is
// built anew) and the menu of who measures, made at the width with another
// probe measuring, grows to "De: este computador" on its own. The card never
// gives the chosen one's address up, be it for the menus beside it, for an
// arrangement chosen before its parts were shown or before a part grew, or
// for a long name, which gives way first. Idle, and running.
class LoadTargetFactsAtEachWidth : public LoadTargetFactsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LoadTargetFactsAtEachWidth, TwoProbesOfOneNameAreToldApartOnOneScreen) {
    std::optional<OwnHostName> host;
    if (*GetParam()) {
        host.emplace(GetParam());
        if (!host->error.empty()) GTEST_SKIP() << host->error;
    }
    const IPv4Address one(127, 0, 0, 3), two(127, 0, 0, 4);
    auto first = startProbe(one);
    auto second = startProbe(two);
    newNetworkOfTwo(one, two);
    quietExpert(10);
    open({}, 480);
    ASSERT_TRUE(until([&] {
        return lan->probes().size() == 2 && lan->probeDetails().size() == 2 && screen->canStart();
    })) << lan->probes().size()
        << " probes found";
    ASSERT_EQ(lan->probes()[0].displayName(), lan->probes()[1].displayName()) << "one computer, one name";
    if (*GetParam()) ASSERT_EQ(lan->probes()[0].displayName(), GetParam());
    const auto probes = lan->probes();
    const auto acrossWidths = [&](const std::string& what, int step, const std::function<void(int)>& atEachWidth) {
        FactsInEveryPicture watch(*model, *lan, *screen);
        watch.stage = what;
        for (int width = 480; width <= 1400; width += step) atEachWidth(width);
        EXPECT_GT(watch.pictures, 0) << what << ": the card never showed a probe";
        for (std::size_t i = 0; i < std::min<std::size_t>(watch.faults.size(), 12); ++i)
            ADD_FAILURE() << watch.faults[i];
        EXPECT_EQ(watch.faults.size(), 0u) << what;
    };
    acrossWidths("idle", 2, [&](int width) {
        const auto index = static_cast<std::size_t>(width / 2 % 2);
        screen->chooseProbe(probes[index]);
        lan->selectOrigin(probes[1 - index]);
        settle();
        ASSERT_NE(screen->targetCard()->originMenu()->text(), "De: este computador") << "another probe measures";
        screen->resize(width, 900);
        settle();
        lan->selectOrigin(std::nullopt);
        settle();
    });
    startButton()->click();
    ASSERT_TRUE(until([&] { return model->isRunning() && model->probe() && main.drain() == 0; }, 60s))
        << "the run never started";
    acrossWidths("running", 3, [&](int width) {
        screen->resize(width, 900);
        settle();
    });
    model->stop();
    ASSERT_TRUE(until([&] { return model->state() == State::idle; }, 60s));
    screen.reset();
}

// This computer's own name, and one longer than the line has room for at
// 480 px beside the address (it is cut at its longest shown before that).
INSTANTIATE_TEST_SUITE_P(Names, LoadTargetFactsAtEachWidth,
                         ::testing::Values("", "Bancada & Cia do laboratório de redes do segundo andar"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? "LongName" : "ThisComputersName");
                         });

// The probe's update status arrives after the card was laid out, at the
// narrowest width where the line held the menus: the tag grows by its
// update badge and the menus go under the name, with no picture between
// of the line without its address.
TEST_F(LoadTargetFactsTest, AnUpdateBadgeThatArrivesLaterTakesItsRoomFromTheMenusNotTheAddress) {
    auto second = startSecondProbe();
    newNetworkOfTwo();
    NewerBuildCentre newer(main, defaults, folder.path());
    auto& centre = newer.centre;
    // The screen goes before the centre it watches, whatever the test's end.
    struct ScreenFirst {
        std::unique_ptr<LoadTestView>& screen;
        ~ScreenFirst() { screen.reset(); }
    } screenFirst{screen};
    screen = std::make_unique<LoadTestView>(*model, *lan, *selection, defaults, nullptr, &centre);
    screen->setReportServices({dialog, defaults, opener, {}});
    screen->resize(480, 900);
    screen->show();
    ASSERT_TRUE(until([&] {
        return lan->probes().size() == 2 && lan->probeDetails().size() == 2 && screen->canStart();
    })) << lan->probes().size()
        << " probes found";
    auto* card = screen->targetCard();
    int width = 480;
    for (; width <= 1400 && !oneLine(*card); ++width) {
        screen->resize(width, 900);
        settle();
    }
    ASSERT_TRUE(oneLine(*card)) << "the menus never stood beside the name";
    ASSERT_TRUE(card->findChildren<ProbeUpdateBadge*>().empty()) << "no status yet";

    {
        const FactsInEveryPicture watch(*model, *lan, *screen);
        centre.consider(lan->probes(), selection->context(), false);
        const auto badgeShown = [&] {
            for (const auto* badge : card->findChildren<ProbeUpdateBadge*>())
                if (badge->isVisible()) return true;
            return false;
        };
        ASSERT_TRUE(until([&] { return badgeShown() && main.drain() == 0; })) << "the update badge never came";
        until([] { return false; }, 100ms);
        test::saveScreenshot(screen->grab().toImage(), QStringLiteral("LoadTestView/facts"),
                             QStringLiteral("update-badge-%1").arg(width), Appearance::light);
        EXPECT_FALSE(oneLine(*card)) << width << " px: the menus stayed beside the name";
        EXPECT_GT(watch.pictures, 0);
        for (const auto& fault : watch.faults) ADD_FAILURE() << width << " px window: " << fault;
    }
    second->stop();
}

}  // namespace
}  // namespace kestrava::testing
