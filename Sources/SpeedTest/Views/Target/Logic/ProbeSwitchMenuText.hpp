#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "SpeedTest/Model/LAN/LANTypes.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"

#include <cstddef>
#include <map>
#include <string>

namespace kestrava {

// The words of the destination switch menu.
struct ProbeSwitchMenuText {
    ProbeSwitchMenuText() = delete;

    // "Nome — 10.0.0.2", or for a busy probe "Nome — testando" with " com " and its peer.
    static std::string title(const DiscoveredProbe& probe, const std::map<IPv4Address, std::string>& busyMessages);
    // "Escolher" while no probe of the network is chosen, "Trocar" otherwise.
    static std::string label(LANTargetMode mode, bool hasSelectedProbe);
    // The menu replaces the plain "Outro alvo…" link.
    static bool showsSwitchMenu(std::size_t probeCount, LANTargetMode mode);
};

}  // namespace kestrava
