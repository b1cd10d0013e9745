// The load screen beside this computer's other tests on the same real probe:
// a LAN test holding the probe makes it busy here, though the shared list
// shows it free for the LAN screen. (Our own load run leaving its probe ready
// the moment it ends is looked at over a cable between namespaces, where the
// probe names the address the run comes from.)
#include "LoadScreenFixture.hpp"

namespace kestrava::testing {
namespace {

using LoadScreenOwnTestsTest = LoadScreenFixture;

std::string badgeText(LoadTargetCard& card) { return card.badge() ? card.badge()->text().toStdString() : ""; }

TEST_F(LoadScreenOwnTestsTest, AProbeOurLANTestHoldsIsBusyHereAndReadyTheMomentTheTestEnds) {
    open();
    ASSERT_TRUE(until([&] { return !lan->probes().empty() && screen->canStart(); }));
    auto* card = screen->targetCard();
    ASSERT_EQ(badgeText(*card), "pronto");
    const NetworkContext context = *selection->context();

    lan->setDurationSeconds(10);  // a search takes a few seconds at most: it ends inside the test
    lan->setConnectionCount(2);
    lan->setUdpEnabled(false);
    lan->probeEchoes = 10;
    lan->start(context);
    ASSERT_TRUE(lan->isRunning()) << lan->errorMessage().value_or("");
    // Known at once, before any search.
    EXPECT_EQ(badgeText(*card), "ocupado");
    EXPECT_FALSE(screen->canStart());
    EXPECT_FALSE(startButton()->isEnabled());
    EXPECT_EQ(startButton()->toolTip().toStdString(), "O Probe está ocupado com outro teste.");

    // Shown during its test, the LAN screen searches: the probe answers busy
    // with it and the list keeps it free for that screen; here it stays busy.
    ASSERT_TRUE(until([&] { return lan->live().phase == SpeedPhase::download; }, 30s));
    bool searched = false;
    lan->refreshProbes(context, true, [&] { searched = true; });
    ASSERT_TRUE(until([&] { return searched; }));
    ASSERT_TRUE(lan->isRunning()) << "the search ended during the test";
    EXPECT_FALSE(lan->probes().front().busy) << "free for the LAN test's own screen";
    EXPECT_EQ(badgeText(*card), "ocupado");
    EXPECT_FALSE(screen->canStart());
    EXPECT_EQ(startTitle(), "Iniciar");
    EXPECT_FALSE(startButton()->isEnabled());
    shoot(*screen, "lan-test-holds-the-probe");

    bool readyAtTheEnd = false;
    const auto token = lan->observe(LANSpeedModel::Property::isRunning, [&] {
        readyAtTheEnd =
            !lan->isRunning() && badgeText(*card) == "pronto" && screen->canStart() && startButton()->isEnabled();
    });
    const auto last = lan->lastDiscovery();
    ASSERT_TRUE(until([&] { return !lan->isRunning(); }, 60s));
    lan->removeObserver(LANSpeedModel::Property::isRunning, token);
    ASSERT_TRUE(lan->lastResult()) << lan->errorMessage().value_or("");
    EXPECT_TRUE(readyAtTheEnd) << badgeText(*card);
    EXPECT_EQ(lan->lastDiscovery(), last) << "no search in between";
    shoot(*screen, "lan-test-ended");
}

}  // namespace
}  // namespace kestrava::testing
