#pragma once
#include <cstdint>
#include <string_view>

namespace kestrava {

// Port lists as firewall tools print them: "47474", "22,80,443",
// "47000:48000" (ufw) or "47000-48000" (firewalld, nftables).
struct PortSet {
    PortSet() = delete;

    // Elements split at commas (and spaces); each a number or a range with
    // the separator. Elements that are not numbers (service names) match nothing.
    static bool contains(std::string_view list, std::uint16_t port, char rangeSeparator);
    static bool containsElement(std::string_view element, std::uint16_t port, char rangeSeparator);
};

}  // namespace kestrava
