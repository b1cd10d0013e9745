#include "SpeedTest/Model/LAN/LANFixture.hpp"
#include "SpeedTest/Results/Records.hpp"

namespace kestrava::test {
namespace {

using P = LANSpeedModel::Property;

TEST_F(LANModelTest, AnEmptyStoreGivesTheDefaults) {
    auto m = makeModel();
    EXPECT_EQ(m->durationSeconds(), 10);
    EXPECT_EQ(m->connectionCount(), 6);
    EXPECT_TRUE(m->udpEnabled());
    EXPECT_EQ(m->udpRateMbps(), 50);
    EXPECT_EQ(m->udpPacketSize(), 1200);
    EXPECT_EQ(m->udpDurationSeconds(), 5);
    EXPECT_TRUE(m->recentTargets().empty());
    EXPECT_FALSE(m->rememberedProbe());
    EXPECT_EQ(m->manualProbeText(), "");
    EXPECT_EQ(m->addressText(), "");
    EXPECT_FALSE(m->usesFullAddress());
    EXPECT_EQ(m->portText(), "3000");
    EXPECT_FALSE(m->useHTTPS());
    EXPECT_EQ(m->targetMode(), LANTargetMode::discovered);
    EXPECT_FALSE(m->lastResult());
    EXPECT_FALSE(m->activeServer());
}

TEST_F(LANModelTest, BadStoredSettingsFallBackAndGoodOnesStay) {
    struct Case {
        std::int64_t duration, connections;
        double rate;
        std::int64_t packet, udpDuration;
        int wantDuration, wantConnections;
        double wantRate;
        int wantPacket, wantUdpDuration;
    };
    for (const Case c : {Case{7, 3, 50.5, 1500, 4, 10, 6, 50, 1200, 5}, Case{30, 16, 1000, 64, 2, 30, 16, 1000, 64, 2},
                         Case{0, -6, 0, 0, -5, 10, 6, 50, 1200, 5}}) {
        defaults.set(LANSpeedModel::durationKey, c.duration);
        defaults.set(LANSpeedModel::connectionsKey, c.connections);
        defaults.set(LANSpeedModel::udpRateKey, c.rate);
        defaults.set(LANSpeedModel::udpPacketSizeKey, c.packet);
        defaults.set(LANSpeedModel::udpDurationKey, c.udpDuration);
        auto m = makeModel();
        EXPECT_EQ(m->durationSeconds(), c.wantDuration) << c.duration;
        EXPECT_EQ(m->connectionCount(), c.wantConnections) << c.connections;
        EXPECT_EQ(m->udpRateMbps(), c.wantRate) << c.rate;
        EXPECT_EQ(m->udpPacketSize(), c.wantPacket) << c.packet;
        EXPECT_EQ(m->udpDurationSeconds(), c.wantUdpDuration) << c.udpDuration;
    }
    // Settings of another type fall back as well.
    defaults.set(LANSpeedModel::durationKey, "20");
    defaults.set(LANSpeedModel::udpRateKey, "100");
    auto m = makeModel();
    EXPECT_EQ(m->durationSeconds(), 10);
    EXPECT_EQ(m->udpRateMbps(), 50);
}

TEST_F(LANModelTest, TheUDPFlagIsTakenOnlyAsABoolean) {
    defaults.set(LANSpeedModel::udpEnabledKey, false);
    EXPECT_FALSE(makeModel()->udpEnabled());
    EXPECT_FALSE(makeModel()->udpSettings());
    defaults.set(LANSpeedModel::udpEnabledKey, "false");
    EXPECT_TRUE(makeModel()->udpEnabled());
    defaults.set(LANSpeedModel::udpEnabledKey, 0);
    EXPECT_TRUE(makeModel()->udpEnabled());
    defaults.remove(LANSpeedModel::udpEnabledKey);
    auto m = makeModel();
    ASSERT_TRUE(m->udpSettings());
    EXPECT_EQ(*m->udpSettings(), (ProbeUDPSettings{50, 1200, 5}));
}

TEST_F(LANModelTest, StoredListsThatDoNotDecodeAreIgnoredAndLeftInPlace) {
    defaults.setData(LANSpeedModel::recentTargetsKey, std::string("[{\"host\": \"10.0.0.5\", "));
    defaults.setData(LANSpeedModel::lastProbeKey, std::string("{\"name\": \"Lab\"}"));
    auto m = makeModel();
    EXPECT_TRUE(m->recentTargets().empty());
    EXPECT_FALSE(m->rememberedProbe());
    EXPECT_EQ(m->portText(), "3000");
    EXPECT_FALSE(m->usesFullAddress());
    EXPECT_TRUE(defaults.data(LANSpeedModel::recentTargetsKey).has_value());

    storeJSON(LANSpeedModel::lastProbeKey, {{"address", "10.0.0.7"}});
    auto n = makeModel();
    ASSERT_TRUE(n->rememberedProbe());
    EXPECT_EQ(n->rememberedProbe()->address, IPv4Address(10, 0, 0, 7));
    EXPECT_FALSE(n->rememberedProbe()->name);
}

TEST_F(LANModelTest, TheEntriesStartFromTheRecentTargets) {
    storeJSON(LANSpeedModel::recentTargetsKey,
              nlohmann::json(std::vector<LANTarget>{LANTarget(IPv4Address(10, 0, 0, 5), 3001, true),
                                                    LANTarget(IPv4Address(10, 0, 0, 7), 47474, false, "Sala", true)}));
    auto m = makeModel();
    EXPECT_EQ(m->recentTargets().size(), 2u);
    EXPECT_EQ(m->manualProbeText(), "10.0.0.7");
    EXPECT_EQ(m->addressText(), "10.0.0.5");
    EXPECT_TRUE(m->usesFullAddress());
    EXPECT_EQ(m->portText(), "3001");
    EXPECT_TRUE(m->useHTTPS());

    storeJSON(LANSpeedModel::recentTargetsKey,
              nlohmann::json(std::vector<LANTarget>{LANTarget(IPv4Address(10, 0, 0, 7), 47474, false, "Sala", true)}));
    auto n = makeModel();
    EXPECT_EQ(n->addressText(), "");
    EXPECT_EQ(n->portText(), "3000");
    EXPECT_FALSE(n->usesFullAddress());
}

TEST_F(LANModelTest, SettingsAreWrittenAtOnceAndNotifyOnlyOnChange) {
    auto m = makeModel();
    int told = 0;
    m->observe(P::durationSeconds, [&] { ++told; });
    m->setDurationSeconds(20);
    EXPECT_EQ(defaults.integer(LANSpeedModel::durationKey), 20);
    EXPECT_EQ(told, 1);
    defaults.remove(LANSpeedModel::durationKey);
    m->setDurationSeconds(20);
    EXPECT_EQ(defaults.integer(LANSpeedModel::durationKey), 20) << "written again";
    EXPECT_EQ(told, 1);
    m->setUdpRateMbps(200);
    m->setUdpEnabled(false);
    EXPECT_EQ(defaults.doubleValue(LANSpeedModel::udpRateKey), 200);
    EXPECT_EQ(defaults.boolean(LANSpeedModel::udpEnabledKey), false);
    EXPECT_EQ(makeModel()->udpRateMbps(), 200);
}

TEST_F(LANModelTest, ThePortEntryDrivesHTTPSOnlyOnARealChangeOfNumber) {
    auto m = makeModel();
    struct Step {
        const char* text;
        bool https;
    };
    for (const Step s : {Step{"3001", true}, Step{"3000", false}, Step{"+3001", true}, Step{" 3000", true},
                         Step{"abc", true}, Step{"3000", false}, Step{"8080", false}}) {
        m->setPortText(s.text);
        EXPECT_EQ(m->useHTTPS(), s.https) << s.text;
    }
}

TEST_F(LANModelTest, TheManualTextKeepsADetectionOnlyForItsOwnAddress) {
    auto m = makeModel();
    SpeedTestResult::ProbeInfo info;
    info.name = "Sala";
    m->setManualProbeText("10.0.0.7");
    m->setDetection(LANServerDetection::probe(IPv4Address(10, 0, 0, 7), info, false));
    m->setManualProbeText("10.0.0.7 ");
    EXPECT_EQ(m->detection().kind, LANServerDetection::Kind::probe);
    m->setManualProbeText("10.0.0");
    EXPECT_EQ(m->detection(), LANServerDetection::idle());
    m->setDetection(LANServerDetection::noProbe(IPv4Address(10, 0, 0, 7)));
    m->setManualProbeText("10.0.0.8");
    EXPECT_EQ(m->detection(), LANServerDetection::idle());
}

TEST_F(LANModelTest, TheNewestLANResultOfTheHistoryIsShownUntilATestEnds) {
    auto m = makeModel();
    EXPECT_FALSE(m->lastResult());
    EXPECT_FALSE(m->activeServer());

    auto ost = testing::minimalRecord(4, SpeedTestKind::lan, testing::sampleDate(60));
    SpeedTestResult::LANInfo lan;
    ost.lan = lan;
    history->add(testing::minimalRecord(3, SpeedTestKind::internet, testing::sampleDate(120)));
    history->add(ost);
    settle();
    auto n = makeModel();
    ASSERT_TRUE(n->lastResult());
    EXPECT_EQ(n->lastResult()->id(), testing::sampleId(4));
    EXPECT_TRUE(n->lastResultIsFromHistory());
    EXPECT_EQ(n->activeServer(), LANServerKind::openSpeedTest);
    EXPECT_FALSE(n->phase());
}

}  // namespace
}  // namespace kestrava::test
