#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrava {

// Whether this program may reach hosts of the local network through an
// interface. Linux has no Local Network permission of its own; what can still
// hold the traffic back is a security module or sandbox policy (EACCES or
// EPERM on connect), which counts as denied.
struct LocalNetworkAccess {
    LocalNetworkAccess() = delete;

    enum class Status { granted, denied, unknown };

    // The host the check talks to: the last host of the subnet, or the one
    // below it when that is this machine or the router. Nothing for a missing
    // subnet, a /30 or narrower one, or a link-local address.
    static std::optional<IPv4Address> testHost(const NetworkContext& context) noexcept;

    // Opens a UDP socket tied to the context's interface and connects it to
    // port 9 (discard) of the test host; nothing is ever sent. Connected means
    // granted, a refusal by policy denied, anything else unknown. Blocking but
    // short (a UDP connect does not wait for the network); never throws.
    static Status check(const NetworkContext& context, std::chrono::milliseconds timeout);

    // The status a UDP connect's outcome means (result 0, or the errno).
    static Status statusOfConnect(int result, int error) noexcept;

    // A connect on a UDP socket tied to the interface, nothing sent; errors
    // are ignored. Kept for the first-run flow, where other systems ask the
    // user at this moment.
    static void triggerPrompt(IPv4Address target, std::uint32_t interfaceIndex) noexcept;

    // Where the user goes about it: SystemSettings::privacyAndSecurity().
    static const std::string& settingsURL();
};

}  // namespace kestrava
