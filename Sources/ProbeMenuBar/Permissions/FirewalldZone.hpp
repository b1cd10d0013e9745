#pragma once
#include "ProbeMenuBar/Permissions/FirewallReading.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrava {

// Reads firewalld through firewall-cmd: "--state" ("running" / "not
// running"), "--query-panic" ("yes" drops everything) and "--list-all" of
// the default zone (its target and its open ports).
struct FirewalldZone {
    FirewalldZone() = delete;

    // Nothing when the text is neither answer.
    static std::optional<bool> isRunning(std::string_view stateText);
    // Nothing unless "yes" or "no".
    static std::optional<bool> panic(std::string_view text);
    // The zone's rule for the port: target ACCEPT allows everything; otherwise
    // the port must be listed for both transports, else firewalld refuses it.
    // unknown when the text has no target line.
    static FirewallStatus::AppRule appRule(std::string_view listAll, std::uint16_t port);
};

}  // namespace kestrava
