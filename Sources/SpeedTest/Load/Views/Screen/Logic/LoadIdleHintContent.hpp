#pragma once
#include <array>
#include <string_view>

#include "SpeedTest/Load/LoadSettings/LoadPanelMode.hpp"

namespace kestrava {

// The how-to card of an idle dashboard: three numbered steps and a note,
// worded for the panel the user has chosen.
struct LoadIdleHintContent {
    static constexpr std::string_view title = "Como usar";
    static constexpr std::string_view symbol = "lightbulb";

    std::array<std::string_view, 3> steps;
    std::string_view note;

    static LoadIdleHintContent make(LoadPanelMode panel);
};

}  // namespace kestrava
