#pragma once
#include <optional>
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

    // The target's state tag, by the rule of the LAN screen's card: none while
    // our own run is on its way to it, what the last start aimed at it ran
    // into, and never "pronto" beside a reason it cannot start.
    enum class Readiness { none, busy, outdated, firewall, silent, ready };
    struct ReadinessFacts {
        bool ownRunStarting = false;
        bool busy = false;
        bool hasLoad = true;
        bool tcpBlocked = false;
        std::optional<Readiness> lastStart;
        bool canStart = true;
    };
    // First that applies: our own run, busy, no load test, port closed, the
    // last start's problem, a start that cannot happen, ready.
    static Readiness readiness(const ReadinessFacts& facts);
    // "atualizar", the tag of a probe without the load test (the others are the LAN card's).
    static constexpr std::string_view outdatedBadge = "atualizar";
    // A menu entry; "&" is doubled so a name never becomes a shortcut.
    static std::string menuItem(std::string_view displayName, std::string_view address, bool busy, bool hasLoad);
    static std::string originText(std::string_view originName);
    static std::string escapedForMenu(std::string_view text);
};

}  // namespace kestrava
