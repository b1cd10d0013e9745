// Tests of ours that other models run (a load run, a path map from an origin
// probe), told to the shared list: their probes keep what they announce while
// the test runs, the reason the other screens give for not starting there, and
// are free the moment it ends, unless the probe turned it away; another
// client's test stays busy.
#include "SpeedTest/Model/LAN/LANFixture.hpp"
#include "SpeedTest/Model/LAN/ProbeFleet.hpp"
#include "SpeedTest/Probe/Control/LoadTestHolder.hpp"

#include <chrono>
#include <thread>

namespace kestrava::test {
namespace {

using namespace std::chrono_literals;

const IPv4Address one(127, 0, 0, 1);
// The clients of the probe's test slot all come from 127.0.0.1: a test of
// ours from there is this computer's, one from 127.0.0.5 sees them as
// another computer's.
const IPv4Address here(127, 0, 0, 1);
const IPv4Address elsewhere(127, 0, 0, 5);

class LANOwnTestsTest : public LANModelTest {
protected:
    std::unique_ptr<LANSpeedModel> probeModel() {
        auto m = makeModel();
        m->probePort = fleet.port();
        m->discoveryDuration = 0.4s;
        m->discoveryTargets = std::vector<IPv4Address>{one};
        return m;
    }
    void search(LANSpeedModel& m) {
        bool done = false;
        m.refreshProbes(loopbackContext(), true, [&] { done = true; });
        ASSERT_TRUE(until([&] { return done; }));
    }
    static const DiscoveredProbe& listed(const LANSpeedModel& m) { return m.probes().at(0); }
    // The probe's test slot held by a load test, as our own load run or
    // another client's would, once the probe has let the last holder go.
    std::shared_ptr<KVTPControl> hold() {
        const auto end = std::chrono::steady_clock::now() + 20s;
        for (;;) {
            try {
                return testing::holdLoadTest(fleet.port());
            } catch (const ProbeFailure&) {
                if (std::chrono::steady_clock::now() > end) throw;
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    // The probe ends a load whose client is silent for a few seconds.
    static void keep(KVTPControl& holder) { holder.send(KVTPOutgoing::Keepalive{}); }
    std::string busyIssue(const LANSpeedModel& m) const {
        return listed(m).displayName() + " está ocupado testando com 127.0.0.1; espere terminar ou escolha outro.";
    }
    ProbeFleet fleet;
};

// Our load run holds the probe: a search during it finds the probe busy with
// this computer, which the other screens show; the moment it ends the probe
// is free, with no search in between.
TEST_F(LANOwnTestsTest, OurTestsProbeIsBusyToTheOtherScreensWhileItRunsAndFreeTheMomentItEnds) {
    fleet.start(one);
    auto m = probeModel();
    search(*m);
    ASSERT_EQ(m->probes().size(), 1u);
    ASSERT_FALSE(listed(*m).busy);

    auto ours = hold();
    int told = 0;
    const auto token = m->observe(LANSpeedModel::Property::ownTests, [&] { ++told; });
    auto end = m->ownTestStarted({one}, {here});
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(m->heldByOwnTest(one));
    EXPECT_TRUE(m->forNewTest(listed(*m)).busy) << "before any search tells";
    EXPECT_FALSE(listed(*m).busy) << "the list holds what the probe said";

    keep(*ours);
    search(*m);
    ASSERT_TRUE(listed(*m).busy) << "the probe announces our run";
    EXPECT_EQ(m->busyPeer(listed(*m)), here);
    EXPECT_EQ(m->startIssue(loopbackContext()), busyIssue(*m));

    bool freeAtTheEnd = false;
    const auto probes = m->observe(LANSpeedModel::Property::ownTests, [&] {
        freeAtTheEnd = !m->heldByOwnTest(one) && !listed(*m).busy && m->busyMessages().empty();
    });
    const auto searched = m->lastDiscovery();
    end(false);
    EXPECT_TRUE(freeAtTheEnd);
    EXPECT_EQ(m->lastDiscovery(), searched) << "no search in between";
    EXPECT_FALSE(m->forNewTest(listed(*m)).busy);
    EXPECT_EQ(m->startIssue(loopbackContext()), std::nullopt);
    m->removeObserver(LANSpeedModel::Property::ownTests, probes);

    // A second end does nothing.
    told = 0;
    end(false);
    EXPECT_EQ(told, 0);
    m->removeObserver(LANSpeedModel::Property::ownTests, token);
    // Nor do an end or the hook once the model has gone (the other models
    // may outlive it): nothing throws, and the sanitizer build fails on any
    // touch of the gone model.
    auto hook = m->ownTestHook();
    m.reset();
    EXPECT_NO_THROW(end(true));
    EXPECT_NO_THROW(hook({one}, {here})(false));
}

// Another client's test keeps the probe busy after ours: one from elsewhere,
// and one from this computer that turned ours away.
TEST_F(LANOwnTestsTest, AnotherClientsTestStaysBusyAfterOurs) {
    fleet.start(one);
    for (const bool fromHere : {false, true}) {
        SCOPED_TRACE(fromHere ? "another client on this computer" : "another client elsewhere");
        auto m = probeModel();
        search(*m);
        auto other = hold();
        auto end = m->ownTestStarted({one}, {fromHere ? here : elsewhere});
        search(*m);
        ASSERT_TRUE(listed(*m).busy);
        EXPECT_EQ(m->busyPeer(listed(*m)), here);
        // Ours, refused as busy, ends; a notice naming no one of ours, or any
        // notice once the probe turned ours away, is another's test.
        end(fromHere);
        EXPECT_TRUE(listed(*m).busy);
        EXPECT_FALSE(m->heldByOwnTest(one));
        ASSERT_TRUE(m->busyMessages().contains(one));
        keep(*other);
        search(*m);
        EXPECT_TRUE(listed(*m).busy);
    }
}

// A search started while our test ran and answered after its end finds the
// probe as the test left it, busy: when the probe ran our test, it is free
// all the same. When the probe turned ours away, a notice naming this
// computer is another program's here and keeps the probe busy, as another
// client's notice does.
TEST_F(LANOwnTestsTest, ASearchThatOverlappedOurTestFreesItsProbeOnlyWhenTheProbeRanIt) {
    fleet.start(one);
    struct Case {
        const char* name;
        IPv4Address from;  // where our test comes from
        bool turnedAway;
        bool busyAfter;
    };
    const Case cases[] = {
        {"held by our test", here, false, false},
        {"held by another program here, which turned ours away", here, true, true},
        {"held by another client", elsewhere, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = probeModel();
        search(*m);
        auto holder = hold();
        auto end = m->ownTestStarted({one}, {c.from});
        bool done = false;
        m->refreshProbes(loopbackContext(), true, [&] { done = true; });
        ASSERT_TRUE(m->isDiscovering());
        end(c.turnedAway);  // before the answers, which still say busy
        ASSERT_TRUE(until([&] { return done; }));
        EXPECT_EQ(listed(*m).busy, c.busyAfter);
        EXPECT_EQ(m->busyMessages().contains(one), c.busyAfter);
        if (c.busyAfter)
            EXPECT_EQ(m->startIssue(loopbackContext()), busyIssue(*m)) << "\"ocupado\", not \"pronto\"";
        else
            EXPECT_EQ(m->startIssue(loopbackContext()), std::nullopt);
    }
}

}  // namespace
}  // namespace kestrava::test
