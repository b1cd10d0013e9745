#pragma once
#include "ProbeMenuBar/Permissions/FirewallStatus.hpp"

#include <optional>

namespace kestrava {

// What one Linux firewall front end tells about the probe's port.
struct FirewallReading {
    FirewallStatus::Global global = FirewallStatus::Global::unknown;
    std::optional<bool> blockAll;
    FirewallStatus::AppRule app = FirewallStatus::AppRule::unknown;

    // The probe needs both transports: allowed when both are, blocked when
    // either is, unknown otherwise.
    static FirewallStatus::AppRule combine(FirewallStatus::AppRule tcp, FirewallStatus::AppRule udp) noexcept {
        using A = FirewallStatus::AppRule;
        if (tcp == A::blocked || udp == A::blocked) return A::blocked;
        if (tcp == A::allowed && udp == A::allowed) return A::allowed;
        return A::unknown;
    }

    friend bool operator==(const FirewallReading&, const FirewallReading&) = default;
};

}  // namespace kestrava
