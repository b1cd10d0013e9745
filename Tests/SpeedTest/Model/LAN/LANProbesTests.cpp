// The discovered probes against real probes on loopback addresses.
#include "SpeedTest/Model/LAN/LANFixture.hpp"
#include "SpeedTest/Model/LAN/ProbeFleet.hpp"
#include "SpeedTest/Model/LAN/UDPResponder.hpp"

namespace kestrava::test {
namespace {

using namespace std::chrono_literals;
using P = LANSpeedModel::Property;

const IPv4Address one(127, 0, 0, 1), two(127, 0, 0, 2), three(127, 0, 0, 3), four(127, 0, 0, 4);

class LANProbesTest : public LANModelTest {
protected:
    std::unique_ptr<LANSpeedModel> fleetModel(std::vector<IPv4Address> targets) {
        auto m = makeModel();
        m->discoveryTargets = std::move(targets);
        m->probePort = fleet.port();
        m->discoveryDuration = 0.4s;
        return m;
    }
    void refresh(LANSpeedModel& m, bool silent = false) {
        bool done = false;
        m.refreshProbes(loopbackContext(), silent, [&] { done = true; });
        ASSERT_TRUE(until([&] { return done; }));
    }
    static std::vector<IPv4Address> addresses(const LANSpeedModel& m) {
        std::vector<IPv4Address> out;
        for (const auto& p : m.probes()) out.push_back(p.address);
        return out;
    }
    ProbeFleet fleet;
};

TEST_F(LANProbesTest, ThreeProbesAreFoundSortedWithDetailsAndOpenTCP) {
    for (auto a : {three, one, two}) fleet.start(a);
    auto m = fleetModel({three, two, one});
    int probesTold = 0;
    m->observe(P::probes, [&] { ++probesTold; });
    EXPECT_EQ(m->nextRefreshInterval(), 5s) << "no probes yet";
    refresh(*m);
    EXPECT_EQ(addresses(*m), (std::vector<IPv4Address>{one, two, three}));
    EXPECT_EQ(probesTold, 1);
    EXPECT_TRUE(m->hasDiscovered());
    EXPECT_FALSE(m->isDiscovering());
    EXPECT_TRUE(m->lastDiscovery());
    EXPECT_FALSE(m->discoveryError());
    for (const auto& p : m->probes()) {
        ASSERT_TRUE(m->probeDetails().count(p.address)) << p.address.description();
        EXPECT_EQ(m->probeDetails().at(p.address).version, "9.9.9");
        ASSERT_TRUE(m->tcpChecks().count(p.address));
        EXPECT_TRUE(m->tcpChecks().at(p.address).open);
        const auto info = m->info(p);
        EXPECT_EQ(info.address, p.address);
        EXPECT_EQ(info.port, fleet.port());
        EXPECT_FALSE(p.busy);
    }
    EXPECT_TRUE(m->tcpBlockedProbes().empty());
    EXPECT_EQ(m->nextRefreshInterval(), 15s);
    EXPECT_FALSE(m->selectedProbeAddress()) << "three probes and nothing remembered: no choice";

    // The user's choice is remembered under the announced name.
    m->selectProbe(m->probes()[1]);
    EXPECT_EQ(m->selectedProbeAddress(), two);
    auto stored = nlohmann::json::parse(*defaults.data(LANSpeedModel::lastProbeKey));
    EXPECT_EQ(stored["address"], "127.0.0.2");
    EXPECT_EQ(stored["name"], m->probes()[1].name.value_or(""));
    m->selectOrigin(m->probes()[0]);
    EXPECT_EQ(m->originAddress(), one);
    EXPECT_EQ(m->origin()->address, one);
    EXPECT_FALSE(m->origin(one)) << "a probe is not its own origin";
    m->selectProbe(m->probes()[0]);
    EXPECT_FALSE(m->originAddress());
}

TEST_F(LANProbesTest, AStoppedProbeIsKeptForOneRefreshThenRemoved) {
    for (auto a : {one, two}) fleet.start(a);
    auto m = fleetModel({one, two});
    refresh(*m);
    ASSERT_EQ(m->probes().size(), 2u);
    m->selectProbe(m->probes()[1]);
    fleet.stop(two);

    refresh(*m, true);
    EXPECT_EQ(addresses(*m), (std::vector<IPv4Address>{one, two}));
    EXPECT_EQ(m->misses().at(two), 1);
    EXPECT_EQ(m->selectedProbeAddress(), two);
    EXPECT_TRUE(m->probeDetails().count(two)) << "its last details stay while it lingers";
    refresh(*m, true);
    EXPECT_EQ(addresses(*m), (std::vector<IPv4Address>{one}));
    EXPECT_FALSE(m->probeDetails().count(two));
    EXPECT_FALSE(m->tcpChecks().count(two));
    // The only probe left takes over, and the one that left is shown as vanished.
    EXPECT_EQ(m->selectedProbeAddress(), one);
    ASSERT_TRUE(m->vanishedProbe());
    EXPECT_EQ(m->vanishedProbe()->address, two);
    m->dismissVanishedProbe();
    EXPECT_FALSE(m->vanishedProbe());
}

TEST_F(LANProbesTest, AUDPOnlyResponderIsListedAsTCPBlockedWithTheFastCadence) {
    fleet.start(one);
    UDPResponder responder(four, fleet.port(),
                           R"({"name":"Firewall","version":"1.3.0","tcpPort":)" + std::to_string(fleet.port()) + "}");
    ASSERT_TRUE(responder.bound());
    auto m = fleetModel({one, four});
    refresh(*m);
    ASSERT_EQ(m->probes().size(), 2u);
    EXPECT_EQ(m->tcpBlockedProbes(), (std::set<IPv4Address>{four}));
    EXPECT_FALSE(m->tcpChecks().at(four).open);
    EXPECT_TRUE(m->tcpChecks().at(one).open);
    EXPECT_EQ(m->nextRefreshInterval(), 5s);
    EXPECT_FALSE(m->probeDetails().count(four));
    // Without details its description comes from the announcement alone.
    const auto blocked = *std::find_if(m->probes().begin(), m->probes().end(),
                                       [](const DiscoveredProbe& p) { return p.address == four; });
    const auto info = m->info(blocked);
    EXPECT_EQ(info.name, "Firewall");
    EXPECT_EQ(info.version, "1.3.0");
    EXPECT_TRUE(info.features.empty());
}

TEST_F(LANProbesTest, ACheckCountsForTenSeconds) {
    auto clock = std::make_shared<LANSpeedModel::Date>(std::chrono::system_clock::now());
    LANSpeedModel::Environment env;
    env.now = [clock] { return *clock; };
    fleet.start(one);
    UDPResponder responder(four, fleet.port(), R"({"name":"F"})");
    auto m = makeModel(env);
    m->discoveryTargets = std::vector<IPv4Address>{four};
    m->probePort = fleet.port();
    m->discoveryDuration = 0.3s;
    refresh(*m);
    ASSERT_EQ(m->tcpBlockedProbes().size(), 1u) << "a probe announcing no TCP port is asked on the probe port";
    *clock += 10s;
    EXPECT_EQ(m->tcpBlockedProbes().size(), 1u);
    *clock += 1ms;
    EXPECT_TRUE(m->tcpBlockedProbes().empty());
    EXPECT_EQ(m->nextRefreshInterval(), 15s);
}

TEST_F(LANProbesTest, RefreshRulesWithoutAContextWhileBusyAndOnAnotherInterface) {
    fleet.start(one);
    auto m = fleetModel({one});
    bool done = false;
    m->refreshProbes(std::nullopt, false, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(m->isDiscovering());
    EXPECT_FALSE(m->lastContext());

    bool first = false, second = false;
    m->refreshProbes(loopbackContext(), false, [&] { first = true; });
    EXPECT_TRUE(m->isDiscovering());
    m->refreshProbes(loopbackContext(), false, [&] { second = true; });
    EXPECT_TRUE(second) << "a refresh under way makes a second call return at once";
    ASSERT_TRUE(until([&] { return first; }));
    ASSERT_EQ(m->probes().size(), 1u);

    // The same interface with another subnet keeps the list; another interface empties it first.
    auto same = loopbackContext();
    same.subnet = IPv4Subnet(IPv4Address(127, 0, 0, 9), 24);
    m->refreshProbes(same, true);
    EXPECT_EQ(m->probes().size(), 1u);
    ASSERT_TRUE(until([&] { return !m->isDiscovering(); }));
    settle();
    auto other = loopbackContext();
    other.interfaceName = "eth9";
    m->refreshProbes(other, true);
    EXPECT_TRUE(m->probes().empty());
    EXPECT_FALSE(m->hasDiscovered());
    ASSERT_TRUE(until([&] { return !m->isDiscovering(); }));
}

TEST_F(LANProbesTest, ATypedAddressThatShowsUpInTheListIsAdopted) {
    for (auto a : {one, two}) fleet.start(a);
    auto m = fleetModel({one, two});
    m->setTargetMode(LANTargetMode::manualProbe, true);
    m->setManualProbeText(" 127.0.0.2 ");
    refresh(*m);
    EXPECT_EQ(m->targetMode(), LANTargetMode::discovered);
    EXPECT_EQ(m->selectedProbeAddress(), two);
    EXPECT_FALSE(m->rememberedProbe()) << "adoption does not remember";
}

}  // namespace
}  // namespace kestrava::test
