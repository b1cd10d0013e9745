#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadExpertTexts.hpp"

namespace kestrava {
namespace {

TEST(LoadExpertTexts, TotalsMultiplyInFloatingPointAndSaturate) {
    LoadSettings s;
    s.connections = 1000;
    s.requestsPerSecond = 0.2;
    s.responseBytes = 1024;
    EXPECT_EQ(LoadExpertTexts::requestsTotal(s), "No alvo: 200 pedidos/s · ≈ " + Fmt::speed(1.6656) + " de respostas");
    s.requestsPerSecond = 0;
    EXPECT_FALSE(LoadExpertTexts::requestsTotal(s));

    s.connections = INT64_MAX;
    s.requestsPerSecond = 50;
    const auto huge = LoadExpertTexts::requestsTotal(s);
    ASSERT_TRUE(huge);
    EXPECT_NE(huge->find(Fmt::integer(INT64_MAX)), std::string::npos);

    s.connections = 100;
    s.streamKbps = 0;
    EXPECT_EQ(LoadExpertTexts::streamTotal(s), "Sem limite: as conexões dividem o que o link aguentar.");
    s.streamKbps = 1000;
    EXPECT_EQ(LoadExpertTexts::streamTotal(s), "No alvo: ≈ " + Fmt::speed(100.0) + " por sentido");
    s.streamDirection = load::LoadStreamDirection::both;
    EXPECT_EQ(LoadExpertTexts::streamTotal(s), "No alvo: ≈ " + Fmt::speed(100.0) + " por sentido (nos dois)");
    s.connections = INT64_MAX;
    s.streamKbps = INT64_MAX;
    EXPECT_NO_THROW(LoadExpertTexts::streamTotal(s));
}

TEST(LoadExpertTexts, SizesStopAtTheirMaximumAndModeTooltip) {
    EXPECT_EQ(LoadExpertTexts::sizeChoices(65536),
              (std::vector<std::int64_t>{0, 64, 256, 512, 1024, 4096, 16384, 65536}));
    EXPECT_EQ(LoadExpertTexts::sizeChoices(-1), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(LoadExpertTexts::modeTooltip(true), "O modo vale para o teste inteiro: pare para trocar.");
    EXPECT_EQ(LoadExpertTexts::modeTooltip(false), "O que medir");
    EXPECT_EQ(LoadExpertTexts::churnCaption.find("Mac"), std::string_view::npos);
}

}  // namespace
}  // namespace kestrava
