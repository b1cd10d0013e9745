#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "LanCore/Formatting/Quality.hpp"

namespace kestrava {

// The words of the target card: the probe's state badge, the entries of the
// probe menu and the card's fixed texts.
class LoadTargetTexts {
public:
    static constexpr std::string_view noProbe = "Nenhum Kestrava Probe nesta rede";
    static constexpr std::string_view noProbeHelp =
        "Abra o Kestrava Probe num PC da rede (veja Rede local → Como preparar um Kestrava Probe).";
    static constexpr std::string_view searching = "Procurando Kestrava Probe na rede…";
    static constexpr std::string_view refreshHelp = "Procurar Kestrava Probe na rede";
    static constexpr std::string_view refreshAccessibility = "Procurar Kestrava Probe";
    static constexpr std::string_view switchTitle = "Trocar";
    static constexpr std::string_view switchHelp = "Escolher outro Probe da rede";
    static constexpr std::string_view switchSection = "Probes nesta rede";
    static constexpr std::string_view runningBadge = "bombardeando";

    // First that applies: busy, no load test, port closed, ready.
    static std::pair<Quality, std::string_view> badge(bool busy, bool hasLoad, bool tcpBlocked);
    // A menu entry; "&" is doubled so a name never becomes a shortcut.
    static std::string menuItem(std::string_view displayName, std::string_view address, bool busy, bool hasLoad);
    static std::string originText(std::string_view originName);
    static std::string escapedForMenu(std::string_view text);
};

}  // namespace kestrava
