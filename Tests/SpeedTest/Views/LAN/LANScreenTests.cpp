// The LAN screen over the real model: its own loop finds the probes of a veth
// LAN in test namespaces, Ctrl+R runs a short test whose phases the hero card
// follows, and the result lands on screen and in the history file.
#include <QLabel>
#include <QToolButton>

#include "SpeedTest/Probe/UpdateCenter/NewerBuildCentre.hpp"
#include "Support/FreePort.hpp"

#include "DesignSystem/PhaseSteps.hpp"
#include "SpeedTest/Views/LAN/HelpDisclosure.hpp"
#include "SpeedTest/Views/LAN/LANScreenFixture.hpp"
#include "SpeedTest/Views/LAN/ProbeProblemCard.hpp"
#include "SpeedTest/Views/LAN/ServerProblemCard.hpp"
#include "SpeedTest/Views/LAN/SetupHelpBlock.hpp"
#include "SpeedTest/Views/LANResults/LANResultSections.hpp"
#include "SpeedTest/Views/Probe/ProbeSetupPanel.hpp"
#include "SpeedTest/Views/Probe/ProbeStatusBadge.hpp"
#include "SpeedTest/Views/Probe/ProbeTagWithUpdate.hpp"
#include "SpeedTest/Views/Probe/ProbeUpdateBadge.hpp"
#include "SpeedTest/Views/Probe/TargetIdentity.hpp"
#include "SpeedTest/Views/Speed/MethodNote.hpp"
#include "SpeedTest/Views/Speed/SpeedHeroCard.hpp"
#include "SpeedTest/Views/Speed/SpeedMetricsGrid.hpp"
#include "SpeedTest/Views/Speed/SpeedStartButton.hpp"
#include "SpeedTest/Views/Target/ProbeSetupBlock.hpp"
#include "SpeedTest/Views/Target/ProbeTargetCard.hpp"
#include "SpeedTest/Views/Target/TargetNotices.hpp"

namespace kestrava::testing {
namespace {

std::vector<std::string> stepIDs(const SpeedHeroCard& hero) {
    std::vector<std::string> ids;
    for (const auto& s : hero.steps()->steps()) ids.push_back(s.id);
    return ids;
}

std::optional<std::string> currentStep(const SpeedHeroCard& hero) {
    const auto& steps = hero.steps()->steps();
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (hero.steps()->state(i).current) return steps[i].id;
    return std::nullopt;
}

// A help section shows its guide on the one setup look, without a heading
// that says again what the disclosure's label says.
void expectOneLook(const HelpDisclosure& help, const LANSpeedView& screen) {
    auto* block = qobject_cast<SetupHelpBlock*>(help.content());
    ASSERT_TRUE(block) << help.toggle()->text().toStdString();
    EXPECT_FALSE(block->heading());
    for (const auto* label : block->findChildren<TextLabel*>())
        if (label->isVisibleTo(&screen) || !help.isExpanded())
            EXPECT_NE(label->text(), help.toggle()->text()) << "the title said twice";
}

bool allTasks(const LANSpeedView& screen, bool active) {
    for (auto t : {LANSpeedView::subnetTask, LANSpeedView::manualProbeTask, LANSpeedView::discoveryTask,
                   LANSpeedView::localNetworkTask})
        if (screen.task(t)->isActive() != active) return false;
    return true;
}

TEST_F(LANScreenNetTest, ItsOwnLoopFindsTheProbeAndCtrlRRunsATestIntoTheHistory) {
    open();
    ASSERT_TRUE(allTasks(*screen, true));
    // Nothing but the screen asks the model to search.
    ASSERT_TRUE(spin([&] { return listed(probeA) && model->selectedProbe(); })) << "the loop never found the probe";
    EXPECT_FALSE(listed(probeB)) << "the probe behind the other interface answers only there";
    EXPECT_EQ(screen->hero()->status()->text().toStdString().find("escolha"), std::string::npos);
    EXPECT_EQ(stepIDs(*screen->hero()),
              (std::vector<std::string>{"connecting", "latency", "download", "upload", "udp"}));
    EXPECT_TRUE(screen->figures().isProbe);
    EXPECT_TRUE(screen->probeHelp()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->probeHelp()->isExpanded());
    EXPECT_FALSE(screen->serverHelp()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->hero()->buttonRow()) << "the start button lives in the target card";
    shoot("ready");
    screen->probeHelp()->setExpanded(true);
    expectOneLook(*screen->probeHelp(), *screen);
    EXPECT_FALSE(screen->probeHelp()->content()->findChild<ProbeSetupPanel*>()->title()->isVisibleTo(screen.get()));
    shoot("probe-help");
    screen->probeHelp()->setExpanded(false);

    const int passes = screen->task(LANSpeedView::discoveryTask)->starts();
    pressStart();
    ASSERT_TRUE(spin([&] { return model->isRunning(); }, 5s)) << "Ctrl+R did not start the test";
    std::vector<std::string> seen;
    bool shotRunning = false;
    std::uint64_t searchesInRun = 0;
    bool gridFollowed = false;
    ASSERT_TRUE(spin(
        [&] {
            if (auto id = currentStep(*screen->hero()); id && (seen.empty() || seen.back() != *id)) seen.push_back(*id);
            if (!shotRunning && !seen.empty() && seen.back() == "upload") {
                shotRunning = true;
                // Seconds into the run: the probe has published every search before it.
                searchesInRun = probeOnA->status().discoveriesAnswered;
                shoot("running");
            }
            // The grid follows too: while the upload runs, the download stands measured.
            if (!seen.empty() && seen.back() == "upload" && screen->figures().activePhase == SpeedPhase::upload &&
                screen->figures().download)
                gridFollowed = true;
            return !model->isRunning();
        },
        90s));
    const auto searchesAtEnd = probeOnA->status().discoveriesAnswered;
    ASSERT_TRUE(model->lastResult()) << model->errorMessage().value_or("") << " "
                                     << (model->probeProblem() ? model->probeProblem()->what() : "");
    // The hero card marked the phases in their order.
    const std::vector<std::string> order{"connecting", "latency", "download", "upload", "udp"};
    std::size_t at = 0;
    for (const auto& id : seen) {
        const auto found = std::find(order.begin() + static_cast<long>(at), order.end(), id);
        ASSERT_NE(found, order.end()) << id << " out of order";
        at = static_cast<std::size_t>(found - order.begin());
    }
    for (const char* id : {"download", "upload", "udp"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), id), seen.end()) << id << " never current";
    EXPECT_EQ(screen->task(LANSpeedView::discoveryTask)->starts(), passes) << "the run restarts no task";
    // The loop kept pausing during the run and searched nothing; the first
    // pass after it searches again.
    EXPECT_TRUE(shotRunning);
    EXPECT_TRUE(gridFollowed);
    EXPECT_EQ(searchesAtEnd, searchesInRun);
    EXPECT_TRUE(spin([&] { return probeOnA->status().discoveriesAnswered > searchesAtEnd; }));

    // The result sections appear; the grid shows the result's figures.
    ASSERT_TRUE(spin([&] { return screen->results()->findChild<LANResultSections*>() != nullptr; }, 5s));
    EXPECT_TRUE(screen->results()->isVisibleTo(screen.get()));
    EXPECT_TRUE(screen->figures().isProbe);
    EXPECT_TRUE(screen->figures().udpEnabled);
    for (const auto& title : noticeTitles()) EXPECT_NE(title, "O teste não terminou");
    shoot("finished");

    const auto records = stored();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id(), model->lastResult()->id());
    ASSERT_TRUE(records[0].probe);
    EXPECT_TRUE(records[0].udpUpload || records[0].udpDownload);
}

TEST_F(LANScreenNetTest, CtrlRAgainStopsTheRunWhichLeavesTheCancellationNoticeAndNothingStored) {
    open();
    ASSERT_TRUE(spin([&] { return model->selectedProbe().has_value(); }));
    pressStart();
    ASSERT_TRUE(spin([&] { return model->live().phase == SpeedPhase::download; }, 20s));
    pressStart();
    ASSERT_TRUE(spin([&] { return !model->isRunning(); }, 20s));
    EXPECT_TRUE(model->wasCancelled());
    ASSERT_TRUE(spin(
        [&] {
            const auto titles = noticeTitles();
            return std::find(titles.begin(), titles.end(), "Teste interrompido") != titles.end();
        },
        5s));
    bool said = false;
    for (auto* n : screen->notices()->findChildren<InlineNotice*>())
        if (n->titleLabel()->text() == "Teste interrompido") {
            said = n->messageLabel() && n->messageLabel()->text() == "Nada foi salvo no histórico.";
            EXPECT_EQ(n->kind(), NoticeKind::info);
        }
    EXPECT_TRUE(said);
    EXPECT_FALSE(screen->results()->isVisibleTo(screen.get()));
    // No last result: the grid keeps the cancelled run's live figures.
    EXPECT_TRUE(screen->figures().download || screen->figures().ping);
    EXPECT_TRUE(stored().empty());
}

// Shown again while its own test runs, the screen searches at once, and the
// probe answers busy with this very test, from 10.61.0.2, this computer: the
// card says nothing of "ocupado" beside "Parar", and the moment the test ends
// the probe reads "pronto" and "Testar" is back, with no search in between.
TEST_F(LANScreenNetTest, AProbeBusyWithItsOwnTestIsReadyTheMomentItEnds) {
    pause = 60s;                    // no quiet search after the first pass
    model->setDurationSeconds(10);  // a search takes a few seconds at most: it ends inside the test
    open();
    ASSERT_TRUE(spin([&] { return model->selectedProbe().has_value(); }));
    pressStart();
    ASSERT_TRUE(spin([&] { return model->live().phase == SpeedPhase::download; }, 20s));
    const auto before = model->lastDiscovery();
    screen->hide();
    screen->show();
    // The pass is over once its probe query has answered.
    ASSERT_TRUE(spin([&] {
        const auto check = model->tcpChecks().find(probeA);
        return model->lastDiscovery() != before && !model->isDiscovering() && check != model->tcpChecks().end() &&
               check->second.at >= *model->lastDiscovery();
    }));
    ASSERT_TRUE(model->isRunning()) << "the search ended during the test";
    auto* card = screen->targetCard();
    const auto busyNotice = [&] {
        for (const auto& n : card->notices()->shown())
            if (n.kind == TargetNotice::Kind::busy) return n.text;
        return std::string();
    };
    EXPECT_EQ(busyNotice(), "");
    EXPECT_FALSE(model->selectedProbe()->busy);
    EXPECT_TRUE(card->startButton()->isRunning());
    EXPECT_TRUE(card->startButton()->isEnabled()) << "the running test can be stopped";
    shoot("own-test-searched");

    const auto searched = model->lastDiscovery();
    ASSERT_TRUE(spin([&] { return !model->isRunning(); }, 60s));
    ASSERT_TRUE(model->lastResult()) << model->errorMessage().value_or("");
    EXPECT_EQ(model->lastDiscovery(), searched) << "no search since";
    EXPECT_FALSE(card->startButton()->isRunning());
    EXPECT_TRUE(card->startButton()->isEnabled()) << model->startIssue(selection->context()).value_or("");
    EXPECT_EQ(busyNotice(), "");
    auto* badge = qobject_cast<ProbeStatusBadge*>(card->identity()->badge());
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->shownState(), ProbeStatusBadge::State::ready);
    shoot("own-test-ended");
}

TEST_F(LANScreenNetTest, AnInterfaceChangeRestartsDiscoveryOnTheNewInterface) {
    open();
    ASSERT_TRUE(spin([&] { return listed(probeA); }));
    const int starts = screen->task(LANSpeedView::discoveryTask)->starts();
    selection->setSelectedName("pc1");
    ASSERT_TRUE(spin([&] { return listed(probeB); })) << "no search on the new interface";
    EXPECT_GT(screen->task(LANSpeedView::discoveryTask)->starts(), starts);
    EXPECT_EQ(screen->task(LANSpeedView::discoveryTask)->key(), std::optional<std::string>("pc1"));
    EXPECT_EQ(screen->task(LANSpeedView::subnetTask)->key(), std::optional<std::string>("10.62.0.0/24"));
    ASSERT_TRUE(model->lastContext());
    EXPECT_EQ(model->lastContext()->interfaceName, "pc1");
    EXPECT_TRUE(spin([&] { return !listed(probeA); })) << "the first interface's probe stays listed";
    EXPECT_EQ(model->selectedProbe()->address, probeB);
}

TEST_F(LANScreenNetTest, HiddenAllFourTasksStopAndTheProbeHearsNoMoreSearches) {
    open();
    // A few passes of the loop reach the probe.
    ASSERT_TRUE(spin([&] { return probeOnA->status().discoveriesAnswered >= 3; }));
    screen->hide();
    EXPECT_TRUE(allTasks(*screen, false));
    ASSERT_TRUE(spin([&] { return !model->isDiscovering(); }));
    // The probe publishes its counters once a second.
    std::uint64_t before = 0;
    ASSERT_TRUE(spin(
        [&] {
            const auto now = probeOnA->status().discoveriesAnswered;
            const bool same = now == before;
            before = now;
            if (!same) return false;
            return spin([] { return false; }, 1200ms), probeOnA->status().discoveriesAnswered == before;
        },
        20s));
    // Many pauses of the loop go by.
    spin([] { return false; }, 2500ms);
    EXPECT_EQ(probeOnA->status().discoveriesAnswered, before);
    EXPECT_TRUE(allTasks(*screen, false));

    screen->show();
    EXPECT_TRUE(allTasks(*screen, true));
    EXPECT_TRUE(spin([&] { return probeOnA->status().discoveriesAnswered > before; })) << "shown again, no search";
}

TEST_F(LANScreenNetTest, AStoppedProbeGivesTheProblemCardWithTheSetupPanel) {
    open();
    model->setTargetMode(LANTargetMode::manualProbe, true);
    model->setManualProbeText(probeA.description());
    ASSERT_TRUE(spin([&] { return model->detection().kind == LANServerDetection::Kind::probe; }));
    probeOnA->stop();
    probeOnA.reset();
    pressStart();
    ASSERT_TRUE(spin([&] { return !model->isRunning() && model->probeProblem(); }, 30s))
        << model->errorMessage().value_or("");
    ASSERT_TRUE(spin([&] { return screen->probeProblemCard() != nullptr; }, 5s));
    auto* card = screen->probeProblemCard();
    EXPECT_TRUE(model->probeProblem()->suggestsSetup()) << rawValue(model->probeProblem()->kind());
    ASSERT_TRUE(card->setupPanel());
    EXPECT_TRUE(card->setupPanel()->isVisibleTo(screen.get()));
    EXPECT_TRUE(qobject_cast<SetupHelpBlock*>(card->setupPanel()->parentWidget())) << "the same look in the card";
    EXPECT_FALSE(screen->probeHelp()->isVisibleTo(screen.get())) << "the card carries the setup panel";
    EXPECT_FALSE(screen->results()->isVisibleTo(screen.get()));
    shoot("probe-stopped");

    // Its retry starts the test again with the current interface.
    card->notice()->actionButton()->click();
    EXPECT_TRUE(model->isRunning() || model->probeProblem());
    spin([&] { return !model->isRunning(); }, 30s);
}

// The probe found on the network stops: once the next search finds nothing,
// the screen shows one setup guide, in the problem card that explains the
// failure, not a second one in the target card.
TEST_F(LANScreenNetTest, AFoundProbeThatStoppedShowsOneSetupGuideInItsProblemCard) {
    open();
    ASSERT_TRUE(spin([&] { return listed(probeA) && model->selectedProbe(); })) << "the loop never found the probe";
    probeOnA->stop();
    probeOnA.reset();
    screen->startTest();
    ASSERT_TRUE(spin([&] { return !model->isRunning() && model->probeProblem(); }, 30s))
        << model->errorMessage().value_or("no probe problem");
    ASSERT_TRUE(model->probeProblem()->suggestsSetup()) << rawValue(model->probeProblem()->kind());
    // The quiet searches between tests find the network empty.
    ASSERT_TRUE(spin([&] { return model->hasDiscovered() && !model->isDiscovering() && model->probes().empty(); }))
        << "the stopped probe stays listed";
    ASSERT_TRUE(spin([&] { return screen->probeProblemCard() != nullptr; }, 5s));
    ASSERT_TRUE(screen->probeProblemCard()->setupPanel());
    EXPECT_TRUE(screen->probeProblemCard()->setupPanel()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->targetCard()->setupPanel()->isVisibleTo(screen.get())) << "a second guide in the target card";
    int guides = 0;
    for (auto* panel : screen->findChildren<ProbeSetupPanel*>()) guides += panel->isVisibleTo(screen.get()) ? 1 : 0;
    EXPECT_EQ(guides, 1);
    shoot("probe-stopped-after-search");
}

TEST_F(LANScreenNetTest, TheIdentityLineShowsTheUpdateBadgeOfAnOutdatedProbe) {
    NewerBuildCentre newer(main, defaults, folder.path());
    auto& centre = newer.centre;
    open({1100, 1400}, &centre);
    ASSERT_TRUE(spin([&] { return listed(probeA) && model->selectedProbe(); })) << "the loop never found the probe";
    auto* badge = qobject_cast<ProbeStatusBadge*>(screen->targetCard()->identity()->badge());
    ASSERT_TRUE(badge);
    EXPECT_FALSE(badge->tagged()->badge()) << "no status yet";

    centre.consider(model->probes(), selection->context(), false);
    const auto status = centre.status(*model->selectedProbe());
    ASSERT_TRUE(status);
    ASSERT_TRUE(spin(
        [&] {
            auto* b = qobject_cast<ProbeStatusBadge*>(screen->targetCard()->identity()->badge());
            return b && b->tagged()->badge();
        },
        5s));
    badge = qobject_cast<ProbeStatusBadge*>(screen->targetCard()->identity()->badge());
    EXPECT_EQ(badge->tagged()->badge()->content().text, ProbeUpdateBadgeContent::of(*status).text);
    EXPECT_TRUE(badge->tagged()->tag()) << "waiting and manual stand beside the readiness chip";
    shoot("identity-update-badge");
    screen.reset();  // before the centre
}

TEST_F(LANScreenNetTest, ARefusedSearchMakesTheScreenCheckLocalNetworkAccessAgain) {
    if (testnet::run({"nft", "--version"}) != 0) GTEST_SKIP() << "nft (Debian package nftables) is missing";
    // This computer's firewall drops everything UDP it sends: every search is refused.
    testnet::Namespaces::nft(pc,
                             "table inet kvlan {\n chain out {\n  type filter hook output priority 0; policy accept;\n"
                             "  meta l4proto udp drop\n }\n}\n",
                             (folder / "drop.nft").string());
    const int before = accessChecks.load();
    open();
    ASSERT_TRUE(spin([&] { return model->localNetworkBlocked(); })) << "the refusal never reached the model";
    EXPECT_EQ(screen->task(LANSpeedView::localNetworkTask)->key(), std::optional<std::string>("blocked"));
    ASSERT_TRUE(spin([&] { return accessChecks.load() > before; })) << "no new check of local network access";
    const int afterBlocked = accessChecks.load();

    testnet::must({"ip", "netns", "exec", pc, "nft", "delete", "table", "inet", "kvlan"});
    ASSERT_TRUE(spin([&] { return !model->localNetworkBlocked() && listed(probeA); }));
    EXPECT_EQ(screen->task(LANSpeedView::localNetworkTask)->key(), std::optional<std::string>("open"));
    spin([] { return false; }, 500ms);
    EXPECT_EQ(accessChecks.load(), afterBlocked) << "an open network needs no check";
}

TEST_F(LANScreenLoopbackTest, OpenSpeedTestOnAClosedPortGivesTheServerCard) {
    const std::uint16_t closed = testing::freePort();
    open();
    model->setTargetMode(LANTargetMode::openSpeedTest, true);
    model->setUsesFullAddress(true, std::nullopt);
    model->setAddressText("127.0.0.1");
    model->setPortText(std::to_string(closed));
    ASSERT_TRUE(spin([&] { return screen->serverHelp()->isVisibleTo(screen.get()); }, 5s));
    EXPECT_EQ(stepIDs(*screen->hero()), (std::vector<std::string>{"connecting", "latency", "download", "upload"}));
    EXPECT_EQ(screen->hero()->steps()->steps()[0].title, "Servidor");
    EXPECT_FALSE(screen->figures().isProbe);
    screen->serverHelp()->setExpanded(true);
    expectOneLook(*screen->serverHelp(), *screen);
    shoot("openspeedtest-help");
    screen->serverHelp()->setExpanded(false);

    pressStart();
    ASSERT_TRUE(spin([&] { return !model->isRunning() && model->problem(); }, 30s))
        << model->errorMessage().value_or("");
    ASSERT_TRUE(spin([&] { return screen->serverProblemCard() != nullptr; }, 5s));
    auto* card = screen->serverProblemCard();
    EXPECT_EQ(model->problem()->kind, OpenSpeedTestProblem::Kind::nothingListening);
    ASSERT_TRUE(card->setupHelp());
    EXPECT_TRUE(qobject_cast<SetupHelpBlock*>(card->setupHelp()->parentWidget())) << "the same look in the card";
    EXPECT_FALSE(screen->serverHelp()->isVisibleTo(screen.get())) << "the card carries the help";
    EXPECT_FALSE(card->settingsButton());
    EXPECT_EQ(card->notice()->titleLabel()->text().toStdString(), model->problem()->title);
    shoot("openspeedtest-closed-port");
}

TEST_F(LANScreenLoopbackTest, BeforeAnyTestTheGridShowsThePlannedKindAndAHiddenScreenStopsDetecting) {
    open();
    model->setTargetMode(LANTargetMode::manualProbe, true);
    ASSERT_TRUE(spin([&] { return screen->figures().isProbe; }, 5s));
    model->setUdpEnabled(false);
    ASSERT_TRUE(spin([&] { return screen->hero()->steps()->steps().size() == 4u; }, 5s));
    EXPECT_FALSE(screen->figures().udpEnabled);
    EXPECT_TRUE(screen->methodNote()->text()->text().size() > 0);
    // Each keystroke restarts the detection task.
    const int starts = screen->task(LANSpeedView::manualProbeTask)->starts();
    model->setManualProbeText("127.0.0");
    model->setManualProbeText("127.0.0.1");
    EXPECT_EQ(screen->task(LANSpeedView::manualProbeTask)->starts(), starts + 2);
    screen->hide();
    EXPECT_TRUE(allTasks(*screen, false));
    EXPECT_TRUE(spin([&] { return model->detection().kind != LANServerDetection::Kind::checking; }, 10s));
}

}  // namespace
}  // namespace kestrava::testing
