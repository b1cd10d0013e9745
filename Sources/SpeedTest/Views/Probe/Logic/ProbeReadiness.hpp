#pragma once
#include <optional>
#include <string_view>

#include "LanCore/Formatting/Quality.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

namespace kestrava {

// The one rule for the readiness chip beside a probe, on every screen that
// names one: the chip never calls a probe ready while the screen's own run
// uses it, after the screen's last contact with it failed, or when the screen
// cannot start against it. A screen hands in what it knows; the chip follows.
struct ProbeReadiness {
    ProbeReadiness() = delete;

    // How the screen's last contact with the probe failed.
    enum class Contact { busy, firewall, silent, incompatible, failed };

    // What a screen knows of the probe it shows.
    struct Facts {
        // This screen's test, map or load run is going against the probe.
        bool ownRun = false;
        // The probe says it is running another client's test.
        bool busy = false;
        // Its latest TCP check found the port closed.
        bool tcpBlocked = false;
        // The screen's last contact with this probe failed so (none: it went
        // well or there was none).
        std::optional<Contact> lastContact;
        // The screen could start against this probe now (false: its start is
        // refused for a reason of the probe itself, such as an address outside
        // the local network, or the probe has not answered yet).
        bool usable = true;
    };

    // `ownTest`, `failed` and `unusable` show no chip: the screen's own
    // progress or notice says what there is to say.
    enum class State { ownTest, busy, firewall, silent, incompatible, failed, ready, unusable };

    static State state(const Facts& facts);
    static State after(Contact contact);
    // What a failure of the probe protocol client says of the probe.
    static Contact contact(ProbeFailure::Kind failure);

    struct Chip {
        Quality quality;
        std::string_view text;
        friend bool operator==(const Chip&, const Chip&) = default;
    };
    static std::optional<Chip> chip(State state);
};

}  // namespace kestrava
