#include "SpeedTest/Views/Editions/Logic/ProbeRowState.hpp"

#include <algorithm>

#include "SpeedTest/Probe/Updates/ProbeVersion.hpp"

namespace kestrava {

bool ProbeRowState::isBehind(const DiscoveredProbe& probe, const std::optional<std::string>& latestVersion) {
    const auto latest = ProbeVersion::parse(latestVersion);
    const auto own = ProbeVersion::parse(probe.version);
    return latest && own && *own < *latest;
}

ProbeRowState ProbeRowState::of(const DiscoveredProbe& probe, const std::optional<std::string>& latestVersion,
                                const std::optional<ProbeUpdateStatus>& status) {
    ProbeRowState row;
    if (!probe.version) {
        row.versionText = "versão antiga";
        return row;
    }
    row.versionText = "versão " + *probe.version;
    const bool behind = isBehind(probe, latestVersion);
    row.showsUpToDate = !behind;
    const auto& features = probe.features ? *probe.features : std::vector<std::string>{};
    const bool pushing =
        status && (status->is<ProbeUpdateStatus::Updating>() || status->is<ProbeUpdateStatus::Restarting>());
    row.canUpdateNow = std::find(features.begin(), features.end(), "update") != features.end() && behind && !pushing;
    return row;
}

std::string ProbeRowState::detailLine(const DiscoveredProbe& probe) {
    std::string line;
    if (probe.os) line = *probe.os + " · ";
    return line + probe.address.description();
}

std::string ProbeRowState::note(const std::optional<std::string>& latestVersion) {
    return "Versão deste app: " + latestVersion.value_or("—") +
           ". A partir da 1.2.0, os Probes para Windows e Linux se atualizam sozinhos: o app manda a versão nova "
           "assinada, o Probe confere a assinatura e reinicia.";
}

}  // namespace kestrava
