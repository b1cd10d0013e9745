#pragma once
#include "LanCore/Interfaces/LocalNetworkAccess.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// Whether the probe answers on the local network, as the user is shown it:
// this computer has an address on a local network (granted), the system
// refused the probe's UDP there (denied), a check could not tell (waiting)
// or there is no local network now (unknown).
struct LocalNetworkState {
    using Date = std::chrono::system_clock::time_point;
    enum class Value { granted, denied, waiting, unknown };

    static constexpr std::chrono::seconds recentRefusal{120};

    Value value = Value::unknown;
    bool isInApplications = true;

    std::string title() const;
    // Every value but granted gets the installation sentence when the
    // probe does not run from an installed copy.
    std::string message() const;
    bool isProblem() const noexcept { return value == Value::denied; }

    // The system's answer decides when it has one; without one (or with
    // unknown), a UDP reply the system refused less than 120 s ago means
    // denied, a prompt already shown means waiting, else unknown.
    static Value derive(std::optional<LocalNetworkAccess::Status> system, std::optional<Date> lastRefusalAt,
                        bool prompted, Date now) noexcept;

    static std::string_view rawValue(Value value) noexcept;
    static const std::string& installationSentence();

    friend bool operator==(const LocalNetworkState&, const LocalNetworkState&) = default;
};

}  // namespace kestrava
