#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"
#include "SpeedTest/Results/ProbeInfo.hpp"

namespace kestrava {

// Short Portuguese fact texts about a probe, for every screen that names one.
// Everything here is plain text: names and systems come from the network.
struct ProbeText {
    ProbeText() = delete;

    using Info = speedresult::ProbeInfo;
    using Interface = speedresult::ProbeInfo::NetworkInterface;

    // Whether a probe's text fact holds something to show (not empty, not only white space).
    static bool said(const std::optional<std::string>& fact);
    // "Wi-Fi", "cabo 1 Gbps", "cabo", "100 Mbps", or nothing.
    static std::optional<std::string> link(const Interface& interface);
    // The help text of the button that opens the probe's details.
    static std::string detailsHelp(const Info& info);
    // The system text without parenthesised build details and Windows
    // half-year tags; nothing when nothing is left. Linear in the text.
    static std::optional<std::string> shortSystem(std::string_view os);
    // Alternative fact lists of a probe line, longest first.
    static std::vector<std::vector<std::string>> factVariants(const Info& info, const DiscoveredProbe& probe);
    // One line about a probe found at a typed address.
    static std::string peerLine(const Info& info);

    // " · ": what joins the facts of one line.
    static constexpr std::string_view separator = " \xC2\xB7 ";
    static std::string joined(const std::vector<std::string>& parts, std::string_view with = separator);
};

}  // namespace kestrava
