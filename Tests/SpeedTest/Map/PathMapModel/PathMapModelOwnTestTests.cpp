// A path map between two real probes on loopback, told to the LAN model's
// shared list: the origin, busy with our mapping, is free the moment the
// mapping ends, whatever a search during it found.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platform/MainExecutor.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Map/PathMapModel/PathMapModel.hpp"
#include "SpeedTest/Map/PathMapper/PathMapper.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Model/LAN/ProbeFleet.hpp"
#include "SpeedTest/Probe/Discovery/ProbeDiscovery.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "Support/TempFolder.hpp"

using namespace std::chrono_literals;

namespace kestrava::testing {
namespace {

const IPv4Address origin(127, 0, 0, 1), target(127, 0, 0, 2);
const IPv4Address here(127, 0, 0, 1);  // this computer, as the probes name it on loopback

NetworkContext loopback() {
    NetworkContext c;
    c.interfaceName = "lo";
    c.interfaceIndex = 1;
    c.displayName = "Loopback";
    c.subnet = IPv4Subnet(here, 8);
    return c;
}

class PathMapOwnTestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An origin refuses a target on its own port of this computer: each
        // listens on a port of its own, and is found on it. The searches then
        // ask the origin alone; the target stays listed.
        targets.start(target);
        origins.start(origin);
        lan = std::make_unique<LANSpeedModel>(history, defaults, main);
        lan->discoveryDuration = 0.4s;
        lan->missesToVanish = 100;
        lan->probePort = targets.port();
        lan->discoveryTargets = std::vector<IPv4Address>{target};
        search();
        lan->probePort = origins.port();
        lan->discoveryTargets = std::vector<IPv4Address>{origin};
        search();
    }
    void TearDown() override {
        lan.reset();
        history.waitForFileWork();
    }
    bool until(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            main.drain();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }
    void search() {
        bool done = false;
        lan->refreshProbes(loopback(), true, [&] { done = true; });
        ASSERT_TRUE(until([&] { return done; }));
    }
    DiscoveredProbe listed(IPv4Address address) const {
        for (const auto& p : lan->probes())
            if (p.address == address) return p;
        ADD_FAILURE() << address.description() << " is not listed";
        return {};
    }

    test::ProbeFleet targets, origins;
    TempFolder folder;
    QueueExecutor main;
    UserDefaults defaults{folder / "defaults.json"};
    SpeedHistory history{folder.path(), "history.json", "archive.json", main};
    std::unique_ptr<LANSpeedModel> lan;
};

TEST_F(PathMapOwnTestTest, TheOriginBusyWithOurMappingIsFreeTheMomentItEnds) {
    ASSERT_EQ(lan->probes().size(), 2u);
    lan->selectProbe(listed(target));
    lan->selectOrigin(listed(origin));
    ASSERT_EQ(lan->startIssue(loopback()), std::nullopt);

    // The real mapping, with echoes enough that a search ends inside it.
    PathMapModel map(main,
                     [](const DiscoveredProbe& probe, const NetworkContext&, const std::optional<DiscoveredProbe>& from,
                        const PathMapEnvironment& environment, std::stop_token stop) {
                         PathMapTiming timing;
                         timing.echoes = 120;
                         timing.echoPause = 50ms;
                         return PathMapper::mapPeer(from->address, from->tcpPort, probe.address, probe.tcpPort,
                                                    std::nullopt, std::move(stop), timing, environment.progress);
                     });
    map.ownTest = lan->ownTestHook();
    map.run(listed(target), loopback(), listed(origin));
    EXPECT_TRUE(lan->heldByOwnTest(origin));
    EXPECT_FALSE(lan->heldByOwnTest(target)) << "relayed echoes hold no test slot";
    ASSERT_TRUE(until([&] {
        const auto heard =
            ProbeDiscovery::discover(std::vector<IPv4Address>{origin}, std::nullopt, 200ms, origins.port());
        return !map.isRunning() || (heard.size() == 1 && heard[0].busy);
    })) << "the origin never announced the mapping";

    // The LAN screen, shown during the mapping, searches: there the origin is
    // busy with this computer, and a LAN test from it cannot start.
    search();
    ASSERT_TRUE(map.isRunning()) << "the search ended during the mapping: " << map.errorMessage().value_or("mapped");
    ASSERT_TRUE(listed(origin).busy);
    EXPECT_EQ(lan->busyPeer(listed(origin)), here) << lan->busyMessages().at(origin);
    EXPECT_FALSE(listed(target).busy);
    EXPECT_EQ(lan->startIssue(loopback()),
              "A origem " + listed(origin).displayName() + " está ocupada; espere terminar ou escolha outra.");

    bool freeAtTheEnd = false;
    const auto token = map.observe(PathMapModel::Property::isRunning, [&] {
        freeAtTheEnd = !map.isRunning() && !listed(origin).busy && !lan->busyMessages().contains(origin) &&
                       !lan->heldByOwnTest(origin) && !lan->startIssue(loopback());
    });
    const auto searched = lan->lastDiscovery();
    ASSERT_TRUE(until([&] { return !map.isRunning(); }, 120s));
    map.removeObserver(PathMapModel::Property::isRunning, token);
    EXPECT_TRUE(map.map()) << map.errorMessage().value_or("");
    EXPECT_TRUE(freeAtTheEnd) << lan->startIssue(loopback()).value_or("");
    EXPECT_EQ(lan->lastDiscovery(), searched) << "no search in between";
}

}  // namespace
}  // namespace kestrava::testing
