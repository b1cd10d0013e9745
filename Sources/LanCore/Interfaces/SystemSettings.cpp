#include "LanCore/Interfaces/SystemSettings.hpp"

namespace kestrava {

const std::string& SystemSettings::privacyAndSecurity() {
    static const std::string url = "settings://privacy";
    return url;
}

const std::string& SystemSettings::locationServices() {
    static const std::string url = "settings://privacy/location";
    return url;
}

const std::string& SystemSettings::wifi() {
    static const std::string url = "settings://wifi";
    return url;
}

const std::string& SystemSettings::wiredNetwork() {
    static const std::string url = "settings://network";
    return url;
}

const std::string& SystemSettings::networkAndFirewall() {
    static const std::string url = "settings://network/firewall";
    return url;
}

std::vector<std::vector<std::string>> SystemSettings::commands(const std::string& url) {
    if (url == privacyAndSecurity())
        return {{"gnome-control-center", "privacy"}, {"systemsettings", "kcm_firewall"}, {"gnome-control-center"}};
    if (url == locationServices())
        return {{"gnome-control-center", "location"}, {"systemsettings"}, {"gnome-control-center"}};
    if (url == wifi())
        return {
            {"gnome-control-center", "wifi"}, {"systemsettings", "kcm_networkmanagement"}, {"nm-connection-editor"}};
    if (url == wiredNetwork())
        return {
            {"gnome-control-center", "network"}, {"systemsettings", "kcm_networkmanagement"}, {"nm-connection-editor"}};
    if (url == networkAndFirewall())
        return {{"firewall-config"}, {"gufw"}, {"systemsettings", "kcm_firewall"}, {"gnome-control-center", "network"}};
    return {};
}

}  // namespace kestrava
