#include "SpeedTest/Load/Views/Screen/Logic/LoadTargetTexts.hpp"

namespace kestrava {

std::pair<Quality, std::string_view> LoadTargetTexts::badge(bool busy, bool hasLoad, bool tcpBlocked) {
    if (busy) return {Quality::fair, "ocupado"};
    if (!hasLoad) return {Quality::poor, "atualizar"};
    if (tcpBlocked) return {Quality::poor, "firewall"};
    return {Quality::excellent, "pronto"};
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
