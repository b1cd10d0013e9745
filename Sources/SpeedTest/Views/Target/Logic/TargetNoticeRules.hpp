#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "SpeedTest/Model/LAN/LANTypes.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrava {

// One line under the chosen destination.
struct TargetNotice {
    enum class Kind { vanished, busy, tcpBlocked, manualBlocked, nothingAnswers, discoveryFailed, cannotStart };
    enum class Tone { warning, secondary };
    Kind kind = Kind::vanished;
    std::string symbol;
    Tone tone = Tone::secondary;
    std::optional<std::string> title;  // firewall notices: drawn in semibold before the text
    std::string text;
    friend bool operator==(const TargetNotice&, const TargetNotice&) = default;
};

// Which notices the LAN model's state calls for, in their fixed order.
struct TargetNoticeRules {
    TargetNoticeRules() = delete;

    struct Input {
        std::optional<DiscoveredProbe> vanishedProbe;
        LANTargetMode targetMode = LANTargetMode::discovered;
        std::optional<DiscoveredProbe> selectedProbe;
        std::optional<SpeedTestResult::ProbeInfo> selectedInfo;  // what the probe told about itself
        std::map<IPv4Address, std::string> busyMessages;
        std::set<IPv4Address> tcpBlockedProbes;
        std::optional<std::pair<SpeedTestResult::ProbeInfo, BlockedPort>> manualBlockedProbe;
        std::string manualProbeText;
        LANServerDetection detection;
        std::optional<std::string> discoveryError;
        bool isRunning = false;
        std::optional<std::string> startIssue;
    };

    static std::vector<TargetNotice> notices(const Input& input);

    // When the selected probe's failed TCP check stops counting: the one moment
    // the notices must be evaluated again without a change of the model.
    template <class Check>
    static std::optional<std::chrono::system_clock::time_point> tcpBlockExpiry(
        const std::map<IPv4Address, Check>& checks, const std::optional<DiscoveredProbe>& selected,
        std::chrono::duration<double> validity) {
        if (!selected) return std::nullopt;
        auto it = checks.find(selected->address);
        if (it == checks.end() || it->second.open) return std::nullopt;
        return it->second.at + std::chrono::duration_cast<std::chrono::system_clock::duration>(validity);
    }
};

}  // namespace kestrava
