#pragma once
#include "ProbeMenuBar/Permissions/FirewallReading.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrava {

// Reads ufw: the text of "ufw status verbose" (root only) and, for other
// users, the ENABLED line of its configuration file.
struct UfwStatus {
    UfwStatus() = delete;

    // "Status: active" / "Status: inactive"; then the first IPv4 rule for
    // incoming traffic that covers the port from anywhere decides, as ufw
    // itself does, else the default incoming policy. Nothing when the text
    // has no status line.
    static std::optional<FirewallReading> parse(std::string_view text, std::uint16_t port);
    // ENABLED=yes / ENABLED=no of /etc/ufw/ufw.conf: on (rules unknown) or off.
    static std::optional<FirewallReading> parseConfiguration(std::string_view text);
};

}  // namespace kestrava
