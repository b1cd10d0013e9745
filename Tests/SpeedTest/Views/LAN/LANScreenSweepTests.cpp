// The LAN screen looked at as a person does: at the four widths (and 520 and
// 900 where the grid and the result cards were cut), light, dark and
// switched to dark, in each state a technician meets: no probe on the
// network, a server that does not answer (loopback), a probe found and
// chosen, a test running, its results, and a probe that stopped (the veth
// LAN). Fails on cut, overlapping or escaped widgets, and when a screen
// never settles into the state it is to show.
#include "DesignSystem/PageHeader.hpp"
#include "SpeedTest/Model/LAN/ProbeFleet.hpp"
#include "SpeedTest/Views/LAN/HelpDisclosure.hpp"
#include "SpeedTest/Views/LAN/LANScreenFixture.hpp"
#include "SpeedTest/Views/LAN/ProbeProblemCard.hpp"
#include "SpeedTest/Views/LAN/ServerProblemCard.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbeText.hpp"
#include "SpeedTest/Views/Probe/ProbeExportMenu.hpp"
#include "SpeedTest/Views/Probe/ProbeFacts.hpp"
#include "SpeedTest/Views/Probe/ProbeSetupPanel.hpp"
#include "SpeedTest/Views/Probe/TargetIdentity.hpp"
#include "SpeedTest/Views/Target/ProbeTargetCard.hpp"
#include "Support/FreePort.hpp"
#include "Support/OwnHostName.hpp"
#include "Support/Qt/ScreenSweep.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

namespace kestrava::testing {
namespace {

using namespace std::chrono_literals;

// A new screen starts a visible search: each picture waits for its end and
// for the state to show, and fails, naming it, when either never comes. A
// state that a new screen's search clears (a problem card) is brought back
// by `bring`, as the user would: by starting the test from that screen.
test::SweepOptions settled(LANSpeedModel& model, const std::string& state, std::function<bool()> ready,
                           std::vector<int> widths = {}, std::function<void(LANSpeedView&)> bring = {}) {
    test::SweepOptions options;
    options.maxHeight = 2400;
    options.widths = std::move(widths);
    // The page scrolls inside itself: it is made as tall as its column, so the picture holds all of it.
    options.prepare = [&model, state, ready, bring](QWidget& screen) {
        auto& page = static_cast<LANSpeedView&>(screen);
        bool done = spinUntil([&] { return !model.isDiscovering() && (ready() || bring); }, 10s);
        if (done && bring && !ready()) {
            bring(page);
            done = spinUntil([&] { return !model.isRunning() && !model.isDiscovering() && ready(); }, 20s);
        }
        EXPECT_TRUE(done) << "the LAN screen never settled " << state
                          << (model.isDiscovering() ? " (its search was still running)" : "")
                          << (model.errorMessage() ? ": " + *model.errorMessage() : std::string());
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        page.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        page.column()->layout()->activate();
        const int width = page.viewport()->width();
        const int height = page.column()->hasHeightForWidth() ? page.column()->heightForWidth(width)
                                                              : page.column()->sizeHint().height();
        page.setMinimumHeight(std::min(height + 24, 2400));
    };
    return options;
}

// The screen as a client shows it, with nothing opened outside the test.
QWidget* sweptScreen(LANSpeedModel& model, NetworkSelection& selection, SpeedHistory& history, QWidget* parent,
                     std::function<void(ProbePackage)> onExport = {}) {
    LANSpeedView::Options options;
    options.openSettings = [](const std::string&) { return true; };
    options.openLink = [](const QString&) {};
    options.refreshPause = [] { return std::chrono::milliseconds(60'000); };
    return new LANSpeedView(model, selection, history, std::vector<HostSuggestion>{}, std::move(onExport), options,
                            parent);
}

const QString sweepFolder = QStringLiteral("SpeedTest/LAN/sweep");

// Looks at the identity line each time it is painted, as any picture of the
// screen would show it: the chosen probe's facts are on it, whole, with its
// address (two probes of one name differ only there), and no longer line of
// facts would have fitted the room the line leaves.
class FactsInEveryPicture : public QObject {
public:
    FactsInEveryPicture(LANSpeedModel& model, LANSpeedView& page) : model_(model), page_(page) {
        page_.targetCard()->identity()->installEventFilter(this);
    }
    ~FactsInEveryPicture() override { page_.targetCard()->identity()->removeEventFilter(this); }

    QStringList faults;
    int pictures = 0;  // of the chosen probe's line

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) look();
        return false;
    }

private:
    void look() {
        // Until the search has found the probe, the line says so instead.
        const auto probe = model_.selectedProbe();
        if (!probe) return;
        ++pictures;
        const TargetIdentity* identity = page_.targetCard()->identity();
        const ProbeTargetCard* card = page_.targetCard();
        const QWidget* view = page_.viewport();
        const QString where = QStringLiteral("%1 px window, %2 lines, identity %3 px, %4")
                                  .arg(view->width())
                                  .arg(card->lineCount())
                                  .arg(identity->width())
                                  .arg(model_.isRunning() ? "running" : "idle");
        const QString address = QString::fromStdString(probe->address.description());
        // Nothing of the card is out of its window.
        if (const int right = card->mapTo(view, QPoint(card->width(), 0)).x(); right > view->width())
            faults << where + ": the card reaches " + QString::number(right) + " px";
        const ProbeFacts* facts = identity->facts();
        if (!facts || !facts->isVisibleTo(identity) || facts->shownIndex() < 0) {
            faults << where + ": the line has no facts (\"" + identity->titleText() + "\" alone)";
            return;
        }
        const QString shown = facts->shownText();
        if (!shown.contains(address)) faults << where + ": \"" + shown + "\" does not name " + address;
        const auto* label = facts->findChild<QLabel*>();
        if (!label || !label->isVisibleTo(identity) || label->sizeHint().width() > label->width() + 1)
            faults << where + ": \"" + shown + "\" is cut at " + QString::number(label ? label->width() : 0) + " px";
        // The facts may take what the chip leaves free after it.
        const QWidget* chip = identity->badge();
        const int free = chip ? identity->contentsRect().right() - chip->geometry().right() : 0;
        const int room = facts->width() + std::max(0, free);
        const QFontMetrics metrics(label ? label->font() : facts->font());
        const auto variants = ProbeText::factVariants(model_.info(*probe), *probe);
        for (int i = 0; i < std::min<int>(facts->shownIndex(), static_cast<int>(variants.size())); ++i) {
            const QString longer = QString::fromStdString(ProbeText::joined(variants[static_cast<std::size_t>(i)]));
            if (metrics.horizontalAdvance(longer) + 6 <= room)
                faults << where + ": \"" + shown + "\" where \"" + longer + "\" fits in " + QString::number(room) +
                              " px";
        }
        lookAtTheName(*probe, *facts, free, where);
    }

    // The name is plain text, kept whole in the button's text (up to its
    // longest), tooltip and accessible name; it is drawn cut only when the
    // menus are under it, the facts are down to their shortest line and the
    // chip ends the line.
    void lookAtTheName(const DiscoveredProbe& probe, const ProbeFacts& facts, int free, const QString& where) {
        const QPushButton* button = page_.targetCard()->identity()->nameButton();
        if (!button) {
            faults << where + ": the probe's name is no button";
            return;
        }
        const QString name = QString::fromStdString(probe.displayName());
        const QString text = QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (text != name && !(text.endsWith(QStringLiteral("…")) && name.startsWith(text.chopped(1))))
            faults << where + ": the name button reads \"" + text + "\"";
        if (button->accessibleName() != name) faults << where + ": its accessible name is \"" + button->accessibleName() + "\"";
        if (!button->toolTip().contains(name)) faults << where + ": its tooltip is \"" + button->toolTip() + "\"";
        if (button->width() >= button->sizeHint().width()) return;
        const QString cut = where + ": the name is cut to " + QString::number(button->width()) + " of " +
                            QString::number(button->sizeHint().width()) + " px";
        if (page_.targetCard()->lineCount() == 1) faults << cut + " with the menus beside it";
        if (facts.width() > facts.shortestWidth() + 1) faults << cut + " beside \"" + facts.shownText() + "\"";
        if (free > 1) faults << cut + " with " + QString::number(free) + " px free after the chip";
    }

    LANSpeedModel& model_;
    LANSpeedView& page_;
};

// The screen made at each width in each look (light, dark from the start,
// switched to dark), in a plain window as the sweeps make it, until `ready`
// holds and the screen has settled; every picture of its identity line is
// looked at, from the first one on.
void expectTheChosenProbesFacts(LANSpeedModel& model, const std::function<QWidget*(QWidget*)>& make,
                                const std::function<bool()>& ready, const QString& name) {
    enum class Look { light, dark, switched };
    for (const int width : test::kSweepWidths) {
        for (const Look look : {Look::light, Look::dark, Look::switched}) {
            const char* lookName = look == Look::light ? "light" : look == Look::dark ? "dark" : "switched";
            QWidget window;
            Theme::apply(window, look == Look::dark ? Appearance::dark : Appearance::light);
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            auto* page = static_cast<LANSpeedView*>(make(&window));
            column->addWidget(page);
            const FactsInEveryPicture watch(model, *page);
            window.resize(width, 900);
            window.show();
            EXPECT_TRUE(spinUntil([&] { return !model.isDiscovering() && ready(); }, 20s))
                << name.toStdString() << " at " << width << " px (" << lookName << "): the screen never settled";
            if (look == Look::switched) Theme::apply(window, Appearance::dark);
            spinUntil([] { return false; }, 100ms);
            const QImage picture = window.grab().toImage();
            test::saveScreenshot(
                picture, QStringLiteral("SpeedTest/LAN/facts"),
                QStringLiteral("%1-%2%3").arg(name).arg(width).arg(look == Look::switched ? "-switched" : ""),
                look == Look::light ? Appearance::light : Appearance::dark);
            EXPECT_GT(watch.pictures, 0) << "the identity line was never painted";
            for (const auto& fault : watch.faults)
                ADD_FAILURE() << name.toStdString() << " at " << width << " px (" << lookName
                              << "): " << fault.toStdString();
        }
    }
}

class LANScreenSweepLoopback : public LANScreenLoopbackTest {
protected:
    QWidget* make(QWidget* parent) { return sweptScreen(*model, *selection, *history, parent); }
};

TEST_F(LANScreenSweepLoopback, NoProbeOnTheNetwork) {
    test::sweepScreen(
        sweepFolder, QStringLiteral("lan-no-probe"), [this](QWidget* parent) { return make(parent); },
        settled(*model, "with its search done", [this] { return model->hasDiscovered(); }));
}

TEST_F(LANScreenSweepLoopback, AServerThatDoesNotAnswer) {
    open();
    model->setTargetMode(LANTargetMode::openSpeedTest, true);
    model->setUsesFullAddress(true, std::nullopt);
    model->setAddressText("127.0.0.1");
    model->setPortText(std::to_string(freePort()));
    pressStart();
    ASSERT_TRUE(spin([&] { return !model->isRunning() && model->problem(); }, 30s))
        << model->errorMessage().value_or("no problem reported");
    screen.reset();
    test::sweepScreen(
        sweepFolder, QStringLiteral("lan-server-problem"), [this](QWidget* parent) { return make(parent); },
        settled(
            *model, "with the server card", [this] { return model->problem().has_value(); }, {},
            [](LANSpeedView& page) { page.startTest(); }));
}

// Two probes of one name (both run on this computer): on the LAN screen, at
// every width and in every look, the line names the chosen one's address.
// Under a long host name (root only), the name gives way, cut with "…",
// before the address does, and the card stays inside its window.
class LANScreenSweepNames : public LANScreenSweepLoopback, public ::testing::WithParamInterface<const char*> {};

TEST_P(LANScreenSweepNames, TwoProbesOfOneNameSayWhichOneIsChosenAtEveryWidth) {
    std::optional<OwnHostName> host;
    if (*GetParam()) {
        host.emplace(GetParam());
        if (!host->error.empty()) GTEST_SKIP() << host->error;
    }
    const IPv4Address one(127, 0, 0, 1), two(127, 0, 0, 2);
    test::ProbeFleet fleet;
    fleet.start(one);
    fleet.start(two);
    model->probePort = fleet.port();
    model->discoveryTargets = std::vector<IPv4Address>{one, two};
    open();
    ASSERT_TRUE(spin([&] { return !model->isDiscovering() && model->probes().size() == 2; }))
        << model->probes().size() << " probes found";
    ASSERT_EQ(model->probes()[0].displayName(), model->probes()[1].displayName()) << "both probes run on this computer";
    if (*GetParam()) ASSERT_EQ(model->probes()[0].displayName(), GetParam());
    screen.reset();
    const QString name = *GetParam() ? QStringLiteral("lan-long-name-") : QStringLiteral("lan-one-name-");
    for (const auto& chosen : std::vector<DiscoveredProbe>(model->probes())) {
        model->selectProbe(chosen);
        expectTheChosenProbesFacts(
            *model, [this](QWidget* parent) { return make(parent); },
            [&] {
                return model->selectedProbeAddress() == chosen.address &&
                       model->probeDetails().count(chosen.address) > 0;
            },
            name + QString::number(chosen.address.octets()[3]));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, LANScreenSweepNames,
                         ::testing::Values("", "Bancada & Cia do laboratório de redes do segundo andar"),
                         [](const auto& info) { return std::string(*info.param ? "Long" : "ThisComputers"); });

class LANScreenSweepNet : public LANScreenNetTest {
protected:
    QWidget* make(QWidget* parent) { return sweptScreen(*model, *selection, *history, parent); }
    bool chosen() const {
        // Chosen, and its own description read: the line shows its facts.
        const auto probe = model->selectedProbe();
        return probe && model->probeDetails().count(probe->address) > 0;
    }
};

TEST_F(LANScreenSweepNet, AProbeFoundAndChosen) {
    test::sweepScreen(
        sweepFolder, QStringLiteral("lan-probe-ready"), [this](QWidget* parent) { return make(parent); },
        settled(*model, "with the probe chosen", [this] { return chosen(); }));
}

// At 720 px the line was drawn as "vm pronto" alone, with room to spare: its
// facts were chosen for a width the card had not settled on yet.
TEST_F(LANScreenSweepNet, TheChosenProbesFactsAreInEveryPictureOfItsLine) {
    expectTheChosenProbesFacts(
        *model, [this](QWidget* parent) { return make(parent); }, [this] { return chosen(); },
        QStringLiteral("lan-probe-ready"));
}

// One run through: while it measures the download, its results, and the
// probe gone away before the next one.
TEST_F(LANScreenSweepNet, ARunItsResultsAndAProbeThatStopped) {
    open();
    ASSERT_TRUE(spin([&] { return chosen(); })) << "the loop never found the probe";

    // Long enough for every picture to be taken during the download.
    model->setDurationSeconds(60);
    pressStart();
    const auto downloading = [this] {
        return model->isRunning() && model->live().phase == SpeedPhase::download && model->live().points.size() > 2;
    };
    ASSERT_TRUE(spin(downloading, 30s)) << model->errorMessage().value_or("the download never began");
    screen.reset();
    auto running = settled(*model, "downloading", downloading);
    // Live figures change between two pictures: only the layout is compared.
    running.compareSwitched = false;
    test::sweepScreen(
        sweepFolder, QStringLiteral("lan-running"), [this](QWidget* parent) { return make(parent); }, running);
    expectTheChosenProbesFacts(
        *model, [this](QWidget* parent) { return make(parent); }, downloading, QStringLiteral("lan-running"));
    model->cancel();
    ASSERT_TRUE(spin([&] { return !model->isRunning(); }, 30s));

    model->setDurationSeconds(5);
    open();
    ASSERT_TRUE(spin([&] { return !model->isDiscovering() && chosen(); }));
    screen->startTest();
    ASSERT_TRUE(model->isRunning()) << model->startIssue(selection->context()).value_or("the test did not start");
    ASSERT_TRUE(spin([&] { return !model->isRunning(); }, 60s));
    ASSERT_TRUE(model->lastResult()) << model->errorMessage().value_or("no result");
    screen.reset();
    test::sweepScreen(
        sweepFolder, QStringLiteral("lan-finished"), [this](QWidget* parent) { return make(parent); },
        settled(*model, "with the results", [this] { return model->lastResult().has_value() && !model->isRunning(); },
                {480, 520, 720, 900, 1100, 1400}));
    expectTheChosenProbesFacts(
        *model, [this](QWidget* parent) { return make(parent); },
        [this] { return model->lastResult().has_value() && !model->isRunning() && chosen(); },
        QStringLiteral("lan-finished"));

    probeOnA->stop();
    probeOnA.reset();
    open();
    ASSERT_TRUE(spin([&] { return !model->isDiscovering() && model->selectedProbe(); }));
    screen->startTest();
    ASSERT_TRUE(spin([&] { return !model->isRunning() && model->probeProblem(); }, 30s))
        << model->errorMessage().value_or("no probe problem");
    screen.reset();
    test::sweepScreen(
        sweepFolder, QStringLiteral("lan-probe-stopped"), [this](QWidget* parent) { return make(parent); },
        settled(
            *model, "with the probe card", [this] { return model->probeProblem().has_value(); }, {},
            [](LANSpeedView& page) { page.startTest(); }));
}

// The setup guide's export menu opened from a window dark from the start:
// dark too, its entries readable.
TEST_F(LANScreenSweepNet, TheGuidesMenuOpensDarkFromADarkWindow) {
    QWidget window;
    Theme::apply(window, Appearance::dark);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* page = static_cast<LANSpeedView*>(sweptScreen(*model, *selection, *history, &window, [](ProbePackage) {}));
    column->addWidget(page);
    window.resize(1100, 1400);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return !model->isDiscovering() && chosen(); }, 30s)) << "the probe was never chosen";
    ASSERT_TRUE(page->probeHelp()->isVisibleTo(&window));
    page->probeHelp()->setExpanded(true);
    auto* menu = page->probeHelp()->content()->findChild<ProbeExportMenu*>();
    ASSERT_TRUE(menu);
    menu->entries()->popup(menu->mapToGlobal(QPoint(0, menu->height())));
    ASSERT_TRUE(spinUntil([&] { return menu->entries()->isVisible(); }, 5s));
    QApplication::processEvents();
    const QImage picture = menu->entries()->grab().toImage();
    test::saveScreenshot(picture, sweepFolder, QStringLiteral("lan-guide-menu"), Appearance::dark);
    EXPECT_GT(test::darkShare(picture), 0.6) << "the guide's menu opened light in a dark window";
    menu->entries()->hide();
}

}  // namespace
}  // namespace kestrava::testing
