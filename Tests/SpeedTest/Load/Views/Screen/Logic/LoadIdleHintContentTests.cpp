#include <gtest/gtest.h>

#include "SpeedTest/Load/Views/Screen/Logic/LoadIdleHintContent.hpp"

namespace kestrava {
namespace {

TEST(LoadIdleHintContent, EachPanelHasItsOwnSteps) {
    const auto normal = LoadIdleHintContent::make(LoadPanelMode::normal);
    const auto expert = LoadIdleHintContent::make(LoadPanelMode::expert);
    EXPECT_TRUE(normal.steps[0].starts_with("Escolha o alvo de conexões (padrão 10.000;"));
    EXPECT_EQ(expert.steps[0], "Escolha o que medir e o alvo inicial (por exemplo, 100 conexões).");
    EXPECT_NE(expert.note.find("Segurar aqui"), std::string_view::npos);
    EXPECT_NE(normal.note.find("painel Expert"), std::string_view::npos);
    for (std::size_t i = 0; i < normal.steps.size(); ++i) EXPECT_NE(normal.steps[i], expert.steps[i]);
}

}  // namespace
}  // namespace kestrava
