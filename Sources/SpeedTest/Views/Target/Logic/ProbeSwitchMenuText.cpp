#include "SpeedTest/Views/Target/Logic/ProbeSwitchMenuText.hpp"

#include "SpeedTest/Model/LAN/ProbeSelection.hpp"

namespace kestrava {

std::string ProbeSwitchMenuText::title(const DiscoveredProbe& probe,
                                       const std::map<IPv4Address, std::string>& busyMessages) {
    if (!probe.busy) return probe.displayName() + " — " + probe.address.description();
    std::string out = probe.displayName() + " — testando";
    if (auto it = busyMessages.find(probe.address); it != busyMessages.end()) {
        if (auto peer = ProbeSelection::busyPeer(it->second)) out += " com " + peer->description();
    }
    return out;
}

std::string ProbeSwitchMenuText::label(LANTargetMode mode, bool hasSelectedProbe) {
    return mode == LANTargetMode::discovered && !hasSelectedProbe ? "Escolher" : "Trocar";
}

bool ProbeSwitchMenuText::showsSwitchMenu(std::size_t probeCount, LANTargetMode mode) {
    return probeCount > 1 || mode != LANTargetMode::discovered;
}

}  // namespace kestrava
