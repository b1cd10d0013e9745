#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "SpeedTest/Engine/Measurement/ProbeDiagnosis.hpp"
#include "SpeedTest/Engine/Measurement/UDPLiveProgress.hpp"
#include "SpeedTest/Probe/Engine/ProbeSpeedEngine.hpp"

using namespace kestrava;
using json = nlohmann::json;

TEST(ProbeUDPSettings, ClampsOnlyWhenBuiltAndDecodesAsStored) {
    EXPECT_EQ(ProbeUDPSettings::clamped(0, 20, 0), (ProbeUDPSettings{0.1, 64, 1}));
    EXPECT_EQ(ProbeUDPSettings::clamped(5000, 9000, 120), (ProbeUDPSettings{1000, 1472, 30}));
    EXPECT_EQ(ProbeUDPSettings::clamped(std::nan(""), 1200, std::nan("")), (ProbeUDPSettings{0.1, 1200, 1}));
    EXPECT_EQ(ProbeUDPSettings::standard(), (ProbeUDPSettings{50, 1200, 5}));

    EXPECT_EQ(json::parse(R"({"rateMbps":50,"packetSize":9000,"duration":5})").get<ProbeUDPSettings>(),
              (ProbeUDPSettings{50, 9000, 5}));
    EXPECT_EQ(json(ProbeUDPSettings::standard()).get<ProbeUDPSettings>(), ProbeUDPSettings::standard());
    for (const char* bad :
         {R"({"rateMbps":50,"packetSize":1200})", R"({"rateMbps":50,"packetSize":1200.5,"duration":5})",
          R"({"rateMbps":"50","packetSize":1200,"duration":5})", "[]"})
        EXPECT_THROW((void)json::parse(bad).get<ProbeUDPSettings>(), std::exception) << bad;
    EXPECT_EQ(std::hash<ProbeUDPSettings>{}(ProbeUDPSettings::standard()),
              std::hash<ProbeUDPSettings>{}(ProbeUDPSettings{50, 1200, 5}));
}

TEST(ProbeSpeedEngine, OriginsDifferByTheirName) {
    using Origin = ProbeSpeedEngine::Origin;
    const IPv4Address a(10, 0, 0, 1);
    EXPECT_EQ((Origin{a, 47474, std::nullopt}), (Origin{a, 47474, std::nullopt}));
    EXPECT_NE((Origin{a, 47474, std::nullopt}), (Origin{a, 47474, std::string("Sala")}));
    EXPECT_NE((Origin{a, 47474, std::nullopt}), (Origin{a, 47475, std::nullopt}));

    // The LAN test's values, as the model and the screens share them.
    const auto configuration = ProbeSpeedEngine::Configuration::lanTest(10, 4, ProbeUDPSettings::standard(), 47475);
    EXPECT_EQ(configuration,
              (ProbeSpeedEngine::Configuration{10, 4, ProbeUDPSettings::standard(), 50, std::chrono::milliseconds(20),
                                               std::chrono::milliseconds(100), 4, 5, std::chrono::milliseconds(100), 6,
                                               8, true, 47475}));
    NetworkContext context;
    context.interfaceName = "eth0";
    ProbeSpeedEngine engine(context, IPv4Address(10, 0, 0, 9), std::string("Probe"), configuration, Origin{a, 1, {}});
    EXPECT_EQ(engine.configuration(), configuration);
    EXPECT_EQ(engine.host(), IPv4Address(10, 0, 0, 9));
    EXPECT_EQ(engine.origin()->port, 1);
    EXPECT_EQ(engine.context().interfaceName, "eth0");

    EXPECT_NE((UDPLiveProgress{SpeedDirection::download, 1, 2, 0.5, std::nullopt}),
              (UDPLiveProgress{SpeedDirection::download, 1, 2, std::nullopt, std::nullopt}));
    EXPECT_EQ((ProbeDiagnosis{"t", "m"}), (ProbeDiagnosis{"t", "m"}));
}
