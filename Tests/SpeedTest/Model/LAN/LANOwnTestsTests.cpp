// Tests of ours that other models run (a load run, a path map from an origin
// probe), told to the shared list: their probes keep what they announce while
// the test runs, the reason the other screens give for not starting there, and
// are free the moment it ends; another client's test stays busy.
#include "ProbeServer/Server/ProbeTestClient.hpp"
#include "SpeedTest/Model/LAN/LANFixture.hpp"
#include "SpeedTest/Model/LAN/ProbeFleet.hpp"

#include <chrono>
#include <thread>

namespace kestrava::test {
namespace {

using namespace std::chrono_literals;

const IPv4Address one(127, 0, 0, 1);
// This computer on the loopback context, as the probe names its clients.
const IPv4Address here(127, 0, 0, 1);
const std::uint32_t elsewhere = (127u << 24) | 5;  // another client, 127.0.0.5

// A client holding the probe's test slot with a load test, as our own load
// run or another client's would.
class LoadHolder {
public:
    LoadHolder(std::uint16_t port, std::uint32_t source) : control_(port, source) {
        held_ = control_.hello() && control_.send({{"type", "load"}, {"maxSeconds", 60}}) &&
                control_.readType("ready").has_value();
    }
    bool held() const { return held_; }
    // The probe ends a load whose client is silent for a few seconds.
    void keep() { (void)control_.send({{"type", "keepalive"}}); }

private:
    testing::ControlClient control_;
    bool held_ = false;
};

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
    // The slot, once the probe has let the last holder go.
    std::unique_ptr<LoadHolder> hold(std::uint32_t source) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        for (;;) {
            auto holder = std::make_unique<LoadHolder>(fleet.port(), source);
            if (holder->held() || std::chrono::steady_clock::now() > end) return holder;
            std::this_thread::sleep_for(50ms);
        }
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

    auto ours = hold(INADDR_LOOPBACK);
    ASSERT_TRUE(ours->held());
    int told = 0;
    const auto token = m->observe(LANSpeedModel::Property::ownTests, [&] { ++told; });
    auto end = m->ownTestStarted({one}, {here});
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(m->heldByOwnTest(one));
    EXPECT_TRUE(m->forNewTest(listed(*m)).busy) << "before any search tells";
    EXPECT_FALSE(listed(*m).busy) << "the list holds what the probe said";

    ours->keep();
    search(*m);
    ASSERT_TRUE(listed(*m).busy) << "the probe announces our run";
    EXPECT_EQ(m->busyPeer(listed(*m)), here);
    EXPECT_EQ(m->startIssue(loopbackContext()),
              listed(*m).displayName() + " está ocupado testando com 127.0.0.1; espere terminar ou escolha outro.");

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

    // A second end, or one after the model, does nothing.
    told = 0;
    end(false);
    EXPECT_EQ(told, 0);
    m->removeObserver(LANSpeedModel::Property::ownTests, token);
    auto hook = m->ownTestHook();
    m.reset();
    end(true);
    hook({one}, {here})(false);
}

// Another client's test keeps the probe busy after ours: one from elsewhere,
// and one from this computer that turned ours away.
TEST_F(LANOwnTestsTest, AnotherClientsTestStaysBusyAfterOurs) {
    fleet.start(one);
    for (const std::uint32_t source : {elsewhere, std::uint32_t{INADDR_LOOPBACK}}) {
        const bool fromHere = source == INADDR_LOOPBACK;
        SCOPED_TRACE(fromHere ? "another client on this computer" : "another client elsewhere");
        auto m = probeModel();
        search(*m);
        auto other = hold(source);
        ASSERT_TRUE(other->held());
        auto end = m->ownTestStarted({one}, {here});
        search(*m);
        ASSERT_TRUE(listed(*m).busy);
        EXPECT_EQ(m->busyPeer(listed(*m)), fromHere ? here : IPv4Address(127, 0, 0, 5));
        // Ours, refused as busy, ends; a notice naming no one of ours, or any
        // notice once the probe turned ours away, is another's test.
        end(fromHere);
        EXPECT_TRUE(listed(*m).busy);
        EXPECT_FALSE(m->heldByOwnTest(one));
        ASSERT_TRUE(m->busyMessages().contains(one));
        other->keep();
        search(*m);
        EXPECT_TRUE(listed(*m).busy);
    }
}

// A search started while our test ran and answered after its end finds the
// probe as the test left it, busy with it: it is free all the same. Another
// client's notice in the same search keeps its probe busy.
TEST_F(LANOwnTestsTest, ASearchThatOverlappedOurTestLeavesItsProbeFree) {
    fleet.start(one);
    for (const std::uint32_t source : {std::uint32_t{INADDR_LOOPBACK}, elsewhere}) {
        const bool ours = source == INADDR_LOOPBACK;
        SCOPED_TRACE(ours ? "held by our test" : "held by another client");
        auto m = probeModel();
        search(*m);
        auto holder = hold(source);
        ASSERT_TRUE(holder->held());
        auto end = m->ownTestStarted({one}, {here});
        bool done = false;
        m->refreshProbes(loopbackContext(), true, [&] { done = true; });
        ASSERT_TRUE(m->isDiscovering());
        end(false);  // before the answers, which still say busy
        ASSERT_TRUE(until([&] { return done; }));
        EXPECT_EQ(listed(*m).busy, !ours);
        EXPECT_EQ(m->busyMessages().contains(one), !ours);
    }
}

}  // namespace
}  // namespace kestrava::test
