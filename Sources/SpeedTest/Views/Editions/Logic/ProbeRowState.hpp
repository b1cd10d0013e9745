#pragma once
#include <optional>
#include <string>

#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"
#include "SpeedTest/Probe/UpdateCenter/ProbeUpdateStatus.hpp"

namespace kestrava {

// One probe's line on the editions page. A probe that announced no version
// is an old one whose version nobody knows: it reads "versão antiga", gets no
// "em dia" chip and no update button.
struct ProbeRowState {
    std::string versionText;  // "versão 1.3.0" or "versão antiga"
    bool showsUpToDate = false;
    bool canUpdateNow = false;

    static ProbeRowState of(const DiscoveredProbe& probe, const std::optional<std::string>& latestVersion,
                            const std::optional<ProbeUpdateStatus>& status);
    // Both versions parse and the probe's is lower.
    static bool isBehind(const DiscoveredProbe& probe, const std::optional<std::string>& latestVersion);
    // "Windows 11 · 192.168.0.20": the known ones.
    static std::string detailLine(const DiscoveredProbe& probe);
    // "Versão deste app: 1.4.0. A partir da 1.2.0, …"
    static std::string note(const std::optional<std::string>& latestVersion);
};

}  // namespace kestrava
