#include "SpeedTest/Views/Target/Logic/DeviceSuggestions.hpp"

#include "Base/ProbePort.hpp"

#include <algorithm>

namespace kestrava {

namespace {

bool opens(const HostSuggestion& device, std::uint16_t port) {
    return std::find(device.openPorts.begin(), device.openPorts.end(), port) != device.openPorts.end();
}

}  // namespace

std::vector<HostSuggestion> DeviceSuggestions::sorted(const std::vector<HostSuggestion>& suggestions,
                                                      const std::vector<DiscoveredProbe>& probes) {
    std::vector<HostSuggestion> out;
    for (const auto& s : suggestions) {
        bool isProbe = std::any_of(probes.begin(), probes.end(), [&](const auto& p) { return p.address == s.ip; });
        if (!isProbe) out.push_back(s);
    }
    std::stable_sort(out.begin(), out.end(), [](const HostSuggestion& a, const HostSuggestion& b) {
        bool ao = hasOpenSpeedTestPort(a);
        bool bo = hasOpenSpeedTestPort(b);
        if (ao != bo) return ao;
        return a.ip < b.ip;
    });
    return out;
}

std::size_t DeviceSuggestions::shownCount(std::size_t total, bool showsAll) {
    return showsAll || total <= collapsedRows ? total : collapsedRows;
}

std::optional<std::string> DeviceSuggestions::expandTitle(std::size_t total, bool showsAll) {
    if (total <= collapsedRows) return std::nullopt;
    if (showsAll) return "Mostrar menos";
    return "Mostrar todos (" + std::to_string(total) + ")";
}

bool DeviceSuggestions::hasOpenSpeedTestPort(const HostSuggestion& device) {
    return opens(device, 3000) || opens(device, 3001);
}

std::optional<std::uint16_t> DeviceSuggestions::handedPort(const HostSuggestion& device) {
    for (std::uint16_t port : {probePort, std::uint16_t{3000}, std::uint16_t{3001}}) {
        if (opens(device, port)) return port;
    }
    return std::nullopt;
}

std::string DeviceSuggestions::symbol(const HostSuggestion& device) {
    if (opens(device, probePort)) return "bolt.horizontal.circle.fill";
    return hasOpenSpeedTestPort(device) ? "speedometer" : "desktopcomputer";
}

bool DeviceSuggestions::tinted(const HostSuggestion& device) {
    return opens(device, probePort) || hasOpenSpeedTestPort(device);
}

std::optional<std::string> DeviceSuggestions::badge(const HostSuggestion& device) {
    if (!hasOpenSpeedTestPort(device)) return std::nullopt;
    return opens(device, 3000) ? "porta 3000 aberta" : "porta 3001 aberta";
}

std::string DeviceSuggestions::help(const HostSuggestion& device) {
    if (hasOpenSpeedTestPort(device)) {
        return "A porta padrão do OpenSpeedTest está aberta. Outros serviços também usam essa porta (TVs LG, por "
               "exemplo); o teste confirma se é o OpenSpeedTest.";
    }
    return "Usar este aparelho como alvo";
}

}  // namespace kestrava
