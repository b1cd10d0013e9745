// The typed targets: probes detected at a typed address, prepared and recent
// targets, the OpenSpeedTest entry.
#include "SpeedTest/Model/LAN/LANFixture.hpp"
#include "SpeedTest/Model/LAN/ProbeFleet.hpp"
#include "SpeedTest/Model/LAN/UDPResponder.hpp"

namespace kestrava::test {
namespace {

using namespace std::chrono_literals;
using Kind = LANServerDetection::Kind;
using OK = LANSpeedModel::ProbeOutcomeKind;

const IPv4Address one(127, 0, 0, 1), four(127, 0, 0, 4), five(127, 0, 0, 5);

IPv4Subnet subnet(const char* cidr) { return *IPv4Subnet::parse(cidr); }

class LANTargetsTest : public LANModelTest {
protected:
    std::unique_ptr<LANSpeedModel> quickModel() {
        LANSpeedModel::Environment env;
        env.typingPause = 20ms;
        env.queryTimeout = 1.0;
        auto m = makeModel(env);
        m->probePort = fleet.port();
        return m;
    }
    ProbeFleet fleet;
};

TEST_F(LANTargetsTest, CheckForProbeTellsARunningProbeABlockedOneAndNothing) {
    fleet.start(one);
    UDPResponder responder(four, fleet.port(), R"({"name":"Fechado","version":"1.3.0","os":"Linux","tcpPort":4747})");
    ASSERT_TRUE(responder.bound());

    const auto running = LANSpeedModel::checkForProbe(one, fleet.port(), std::nullopt);
    EXPECT_EQ(running.kind, OK::probe);
    ASSERT_TRUE(running.info);
    EXPECT_EQ(running.info->version, "9.9.9");
    EXPECT_FALSE(running.busy);

    const auto blocked = LANSpeedModel::checkForProbe(four, fleet.port(), std::nullopt, 0.5);
    EXPECT_EQ(blocked.kind, OK::blocked);
    ASSERT_TRUE(blocked.info);
    EXPECT_EQ(blocked.info->name, "Fechado");
    EXPECT_EQ(blocked.info->version, "1.3.0");
    EXPECT_EQ(blocked.info->os, "Linux");
    EXPECT_EQ(blocked.info->address, four);
    EXPECT_EQ(blocked.info->port, 4747) << "the TCP port the announcement gave";

    // Nothing on TCP, and the only UDP answer comes from another address.
    EXPECT_EQ(LANSpeedModel::checkForProbe(five, fleet.port(), std::nullopt, 0.5).kind, OK::none);
}

TEST_F(LANTargetsTest, ManualModeDetectsARunningProbeAndABlockedOne) {
    fleet.start(one);
    UDPResponder responder(four, fleet.port(), R"({"name":"Fechado","tcpPort":4747})");
    auto m = quickModel();
    m->setTargetMode(LANTargetMode::manualProbe, true);
    std::vector<Kind> seen;
    m->observe(LANSpeedModel::Property::detection, [&] { seen.push_back(m->detection().kind); });

    m->setManualProbeText("127.0.0.1");
    bool done = false;
    m->detectManualProbe(loopbackContext(), [&] { done = true; });
    ASSERT_TRUE(until([&] { return done; }));
    EXPECT_EQ(seen, (std::vector<Kind>{Kind::checking, Kind::probe}));
    ASSERT_TRUE(m->manualDetectedProbe());
    EXPECT_EQ(m->manualDetectedProbe()->info.version, "9.9.9");
    EXPECT_FALSE(m->manualBlockedProbe());
    EXPECT_EQ(m->plannedServer(), LANServerKind::probe);

    m->setManualProbeText("127.0.0.4");
    EXPECT_EQ(m->detection(), LANServerDetection::idle());
    done = false;
    m->detectManualProbe(loopbackContext(), [&] { done = true; });
    ASSERT_TRUE(until([&] { return done; }));
    ASSERT_TRUE(m->manualBlockedProbe());
    EXPECT_EQ(m->manualBlockedProbe()->port, BlockedPort::tcp);
    EXPECT_EQ(m->manualBlockedProbe()->info.port, 4747);
    EXPECT_FALSE(m->manualDetectedProbe());

    // An unfinished address, or no network, gives nothing to check.
    m->setManualProbeText("127.0.0");
    done = false;
    m->detectManualProbe(loopbackContext(), [&] { done = true; });
    ASSERT_TRUE(until([&] { return done; }));
    EXPECT_EQ(m->detection(), LANServerDetection::idle());
}

TEST_F(LANTargetsTest, AnOutcomeForAnAddressNoLongerTypedIsDropped) {
    fleet.start(one);
    auto m = quickModel();
    m->setManualProbeText("127.0.0.1");
    bool done = false;
    m->detectManualProbe(loopbackContext(), [&] { done = true; });
    ASSERT_TRUE(until([&] { return m->detection().kind == Kind::checking; }));
    m->setManualProbeText("127.0.0.9");
    ASSERT_TRUE(until([&] { return done; }));
    EXPECT_EQ(m->detection(), LANServerDetection::idle());
}

TEST_F(LANTargetsTest, APreparedDeviceThatIsNoProbeEndsInTheOpenSpeedTestMode) {
    fleet.start(one);
    auto m = quickModel();
    m->prepare(five, std::nullopt, "Impressora");
    EXPECT_TRUE(m->showsAdvanced());
    EXPECT_EQ(m->targetName(), "Impressora");
    EXPECT_EQ(m->manualProbeText(), "127.0.0.5");
    EXPECT_EQ(m->addressText(), "127.0.0.5");
    EXPECT_TRUE(m->usesFullAddress());
    EXPECT_EQ(m->targetMode(), LANTargetMode::manualProbe);
    EXPECT_TRUE(m->isCheckingPreparedHost());
    ASSERT_TRUE(until([&] { return !m->isCheckingPreparedHost(); }));
    EXPECT_EQ(m->detection(), LANServerDetection::noProbe(five));
    EXPECT_EQ(m->targetMode(), LANTargetMode::openSpeedTest);

    // A prepared probe ends in the manual-probe mode.
    m->prepare(one, fleet.port());
    EXPECT_EQ(m->portText(), "3000") << "the probe port is not an OpenSpeedTest port";
    ASSERT_TRUE(until([&] { return !m->isCheckingPreparedHost(); }));
    EXPECT_EQ(m->targetMode(), LANTargetMode::manualProbe);
    EXPECT_EQ(m->detection().kind, Kind::probe);

    m->prepare(five, 8080);
    EXPECT_EQ(m->portText(), "8080");
    EXPECT_EQ(m->targetMode(), LANTargetMode::openSpeedTest);
    EXPECT_EQ(m->preparedHost(), five);
    ASSERT_TRUE(until([&] { return !m->isCheckingPreparedHost(); }));
    m->setTargetMode(LANTargetMode::openSpeedTest, true);
    EXPECT_FALSE(m->preparedHost()) << "a choice by the user forgets the prepared host";
}

TEST_F(LANTargetsTest, RecentTargetsFillTheEntries) {
    auto m = quickModel();
    m->select(LANTarget(IPv4Address(10, 0, 0, 5), 3001, true, "Servidor"));
    EXPECT_EQ(m->addressText(), "10.0.0.5");
    EXPECT_EQ(m->portText(), "3001");
    EXPECT_TRUE(m->useHTTPS());
    EXPECT_TRUE(m->usesFullAddress());
    EXPECT_TRUE(m->showsAdvanced());
    EXPECT_EQ(m->targetName(), "Servidor");
    EXPECT_EQ(m->targetMode(), LANTargetMode::openSpeedTest);
    EXPECT_EQ(m->plannedServer(), LANServerKind::openSpeedTest);

    m->select(LANTarget(IPv4Address(10, 0, 0, 7), 47474, false, "Sala", true));
    EXPECT_EQ(m->manualProbeText(), "10.0.0.7");
    EXPECT_EQ(m->targetMode(), LANTargetMode::manualProbe);
    m->useDiscoveredProbes();
    EXPECT_EQ(m->plannedServer(), std::nullopt) << "nothing selected";
}

TEST_F(LANTargetsTest, TheEntryMovesBetweenSuffixAndFullForm) {
    auto m = quickModel();
    const auto s24 = subnet("192.168.1.23/24");
    m->setAddressText("192.168.1.50");
    m->setUsesFullAddressValue(true);
    m->adapt(s24);
    EXPECT_EQ(m->addressText(), "50");
    EXPECT_FALSE(m->usesFullAddress());
    m->adapt(std::nullopt);
    EXPECT_EQ(m->addressText(), "50") << "a suffix is no complete address";
    EXPECT_TRUE(m->usesFullAddress());
    m->setAddressText("10.0.0.5");
    m->adapt(s24);
    EXPECT_EQ(m->addressText(), "10.0.0.5");
    EXPECT_TRUE(m->usesFullAddress());

    m->setUsesFullAddress(false, s24);
    EXPECT_EQ(m->addressText(), "") << "an address of another network has no suffix here";
    m->setAddressText("50");
    m->setUsesFullAddress(true, s24);
    EXPECT_EQ(m->addressText(), "192.168.1.50");
    m->setUsesFullAddress(false, s24);
    EXPECT_EQ(m->addressText(), "50");

    m->setPortText("");
    EXPECT_FALSE(m->target(s24));
    m->setPortText("3000");
    const auto t = m->target(s24);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->host, IPv4Address(192, 168, 1, 50));
    EXPECT_EQ(t->port, 3000);
    EXPECT_FALSE(t->https);
    EXPECT_FALSE(t->isProbe);
    NetworkContext c = loopbackContext();
    c.subnet = s24;
    EXPECT_EQ(m->inputIssue(c), std::nullopt);
    m->setAddressText("23");
    EXPECT_EQ(m->inputIssue(c), "Esse é o IP deste computador: o teste não passaria pela rede.");
}

}  // namespace
}  // namespace kestrava::test
