#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpeedTest/Load/LoadSettings/LoadSettings.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadBackgroundTexts.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadExpertTexts.hpp"

namespace kestrava {
namespace {

TEST(LoadBackgroundTexts, FourSharesOfThePeakAndTheFixedCaption) {
    std::vector<std::string> items;
    for (const auto p : LoadSettings::backgroundPercentOptions) items.push_back(LoadBackgroundTexts::percentItem(p));
    EXPECT_EQ(items, (std::vector<std::string>{"25% do pico", "50% do pico", "80% do pico", "100% (sem limite)"}));
    EXPECT_EQ(LoadBackgroundTexts::caption(),
              "Antes das conexões, mede o pico de download e de upload; durante o Bombardeio, 8 transferências por "
              "sentido mantêm a rede nessa porcentagem. A latência das condições de parada passa a contar acima da "
              "medida com a rede cheia.");
}

TEST(LoadExpertTexts, CaptionsLowerOnlyTheFirstLetterAndItemsReadAsTheirUnits) {
    EXPECT_EQ(LoadExpertTexts::caption("Conexões por segundo", "Abre, usa e fecha conexões sem parar: A."),
              "Conexões por segundo: abre, usa e fecha conexões sem parar: A.");
    EXPECT_EQ(LoadExpertTexts::caption("T", "Édito"), "T: édito");
    EXPECT_EQ(LoadExpertTexts::caption("T", "já"), "T: já");
    EXPECT_EQ(LoadExpertTexts::caption("T", ""), "T: ");
    EXPECT_EQ(LoadExpertTexts::openRateItem(1000), "1.000 por segundo");
    EXPECT_EQ(LoadExpertTexts::holdCheckItem(30), "30 s");
    EXPECT_EQ(LoadExpertTexts::requestRateItem(0.5), "0,5 por segundo");
    EXPECT_EQ(LoadExpertTexts::requestRateItem(2), "2 por segundo");
}

}  // namespace
}  // namespace kestrava
