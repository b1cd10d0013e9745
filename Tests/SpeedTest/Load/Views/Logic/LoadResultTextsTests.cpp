#include <gtest/gtest.h>

#include <limits>

#include "SpeedTest/Load/Views/Logic/LoadResultTexts.hpp"

namespace kestrava {
namespace {

// A row of the speed table reads in one unit, the one its largest speed
// takes, with that speed written as everywhere else.
TEST(LoadResultTexts, ARowOfSpeedsTakesOneUnit) {
    using Row = std::vector<std::optional<double>>;
    using Texts = std::vector<std::string>;
    struct Case {
        Row mbps;
        Texts texts;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& c : std::vector<Case>{
             {{88.8, std::nullopt, 0, 0.127, 0, 1.39},
              {"88,8 Mbps", "—", "0 Mbps", "0,13 Mbps", "0 Mbps", "1,39 Mbps"}},
             {{1250, 940, 0.5}, {"1,25 Gbps", "0,94 Gbps", "0,00 Gbps"}},
             {{12'000, 900}, {"12,0 Gbps", "0,90 Gbps"}},
             {{0.5, 0.004, 0}, {"500 Kbps", "4 Kbps", "0 Kbps"}},
             {{0, 0}, {"0 Mbps", "0 Mbps"}},
             {{nan, -1, 94.3}, {"—", "—", "94,3 Mbps"}},
         }) {
        EXPECT_EQ(LoadResultTexts::rowSpeeds(c.mbps), c.texts) << c.texts.front();
    }
}

}  // namespace
}  // namespace kestrava
