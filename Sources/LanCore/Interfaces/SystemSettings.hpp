#pragma once
#include <string>
#include <vector>

namespace kestrava {

// The desktop settings pages the user is sent to. Each is a "settings://" URL
// of our own; the application opens it by running the first of its commands
// that the desktop has (GNOME, KDE, NetworkManager, firewall tools).
struct SystemSettings {
    SystemSettings() = delete;

    static const std::string& privacyAndSecurity();  // "settings://privacy"
    static const std::string& locationServices();    // "settings://privacy/location"
    static const std::string& wifi();                // "settings://wifi"
    static const std::string& wiredNetwork();        // "settings://network"
    static const std::string& networkAndFirewall();  // "settings://network/firewall"

    // The programs (argument lists, no shell) that show the page, in order of
    // preference; empty for a URL that is not one of these.
    static std::vector<std::vector<std::string>> commands(const std::string& url);
};

}  // namespace kestrava
