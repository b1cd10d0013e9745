#include "Base/DecodingError.hpp"
#include "LanCore/Formatting/Quality.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace kestrava {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(QualityTest, CasesLabelsAndOrder) {
    const auto all = Quality::allCases();
    const char* labels[] = {"Crítico", "Ruim", "Regular", "Bom", "Excelente"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(all[static_cast<std::size_t>(i)].raw(), i);
        EXPECT_EQ(all[static_cast<std::size_t>(i)].label(), labels[i]);
        EXPECT_EQ(Quality::fromRaw(i), all[static_cast<std::size_t>(i)]);
    }
    EXPECT_LT(Quality(Quality::critical), Quality(Quality::poor));
    EXPECT_LT(Quality(Quality::good), Quality(Quality::excellent));
    EXPECT_GT(Quality::internetLatency(10), Quality::internetLatency(100));
    EXPECT_FALSE(Quality::fromRaw(5));
    EXPECT_FALSE(Quality::fromRaw(-1));
}

TEST(QualityTest, GradingBoundsAreInclusive) {
    using G = Quality(double) noexcept;
    struct Case {
        const char* name;
        G* grade;
        double value;
        Quality::Value expected;
    };
    const Case cases[] = {
        {"internetLatency", &Quality::internetLatency, 20, Quality::excellent},
        {"internetLatency", &Quality::internetLatency, 20.01, Quality::good},
        {"internetLatency", &Quality::internetLatency, 40, Quality::good},
        {"internetLatency", &Quality::internetLatency, 80, Quality::fair},
        {"internetLatency", &Quality::internetLatency, 150, Quality::poor},
        {"internetLatency", &Quality::internetLatency, 150.1, Quality::critical},
        {"lanLatency", &Quality::lanLatency, 1, Quality::excellent},
        {"lanLatency", &Quality::lanLatency, 1.0001, Quality::good},
        {"lanLatency", &Quality::lanLatency, 3, Quality::good},
        {"lanLatency", &Quality::lanLatency, 10, Quality::fair},
        {"lanLatency", &Quality::lanLatency, 50, Quality::poor},
        {"lanLatency", &Quality::lanLatency, 51, Quality::critical},
        {"jitter", &Quality::jitter, 2, Quality::excellent},
        {"jitter", &Quality::jitter, 5, Quality::good},
        {"jitter", &Quality::jitter, 15, Quality::fair},
        {"jitter", &Quality::jitter, 30, Quality::poor},
        {"jitter", &Quality::jitter, 30.5, Quality::critical},
        {"packetLoss", &Quality::packetLoss, 0, Quality::excellent},
        {"packetLoss", &Quality::packetLoss, 0.01, Quality::good},
        {"packetLoss", &Quality::packetLoss, 0.5, Quality::good},
        {"packetLoss", &Quality::packetLoss, 2, Quality::fair},
        {"packetLoss", &Quality::packetLoss, 5, Quality::poor},
        {"packetLoss", &Quality::packetLoss, 5.01, Quality::critical},
        {"internetSpeed", &Quality::internetSpeed, 300, Quality::excellent},
        {"internetSpeed", &Quality::internetSpeed, 299.9, Quality::good},
        {"internetSpeed", &Quality::internetSpeed, 25, Quality::fair},
        {"internetSpeed", &Quality::internetSpeed, 10, Quality::poor},
        {"internetSpeed", &Quality::internetSpeed, 9.99, Quality::critical},
        {"wifiSignal", &Quality::wifiSignal, -50, Quality::excellent},
        {"wifiSignal", &Quality::wifiSignal, -60, Quality::good},
        {"wifiSignal", &Quality::wifiSignal, -67, Quality::fair},
        {"wifiSignal", &Quality::wifiSignal, -75, Quality::poor},
        {"wifiSignal", &Quality::wifiSignal, -75.5, Quality::critical},
        {"wifiSNR", &Quality::wifiSNR, 40, Quality::excellent},
        {"wifiSNR", &Quality::wifiSNR, 25, Quality::good},
        {"wifiSNR", &Quality::wifiSNR, 15, Quality::fair},
        {"wifiSNR", &Quality::wifiSNR, 10, Quality::poor},
        {"wifiSNR", &Quality::wifiSNR, 9, Quality::critical},
    };
    for (const auto& c : cases) EXPECT_EQ(c.grade(c.value), c.expected) << c.name << "(" << c.value << ")";
    for (G* grade : {&Quality::internetLatency, &Quality::lanLatency, &Quality::jitter, &Quality::packetLoss,
                     &Quality::internetSpeed, &Quality::wifiSignal, &Quality::wifiSNR}) {
        EXPECT_EQ(grade(NaN), Quality::critical);
    }
}

TEST(QualityTest, JsonIsTheRawValue) {
    EXPECT_EQ(nlohmann::json(Quality(Quality::good)).dump(), "3");
    EXPECT_EQ(nlohmann::json(4).get<Quality>(), Quality::excellent);
    EXPECT_EQ(nlohmann::json(0).get<Quality>(), Quality::critical);
    for (const char* bad : {"5", "-1", "4294967297", "\"good\"", "2.5", "null"}) {
        EXPECT_THROW((void)nlohmann::json::parse(bad).get<Quality>(), DecodingError) << bad;
    }
}

}  // namespace
}  // namespace kestrava
