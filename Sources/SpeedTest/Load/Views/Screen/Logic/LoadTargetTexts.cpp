#include "SpeedTest/Load/Views/Screen/Logic/LoadTargetTexts.hpp"

namespace kestrava {

LoadTargetTexts::Readiness LoadTargetTexts::readiness(const ReadinessFacts& f) {
    // Our run holds the probe's test slot: "pronto" would promise one it does not have.
    if (f.ownRunStarting) return Readiness::none;
    if (f.busy) return Readiness::busy;
    if (!f.hasLoad) return Readiness::outdated;
    if (f.tcpBlocked) return Readiness::firewall;
    // The notice below speaks of this probe: the tag says the same.
    if (f.lastStart) return *f.lastStart;
    if (!f.canStart) return Readiness::none;
    return Readiness::ready;
}

std::string LoadTargetTexts::escapedForMenu(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out.push_back(c);
        if (c == '&') out.push_back('&');
    }
    return out;
}

std::string LoadTargetTexts::menuItem(std::string_view displayName, std::string_view address, bool busy, bool hasLoad) {
    std::string text = std::string(displayName) + " — " + std::string(address);
    if (busy)
        text += " — ocupado";
    else if (!hasLoad)
        text += " — sem Bombardeio (atualizar)";
    return escapedForMenu(text);
}

std::string LoadTargetTexts::originText(std::string_view originName) {
    return "a partir de " + std::string(originName);
}

}  // namespace kestrava
